#pragma once

#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "state/program_state.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QImage;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace tarn {

class AboutWindow;
class ConverterRun;
class HistoryWindow;
class ChannelPanel;
class Dialogs;
class ListenCommand;
class OpenCommand;
class RecentCaptures;
class ValueChart;

// The main window Form1. It places the controls, ties them to their handlers and shows the
// program state; decoding and files are left to the core and to the commands it calls. Every
// handler is a public slot named for what it does, so that a test can run it as the control
// would; the controls keep the layout's names as their object names (Text4, HScroll1,
// Option1(2), …), by which the tests find them.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // `state` and `dialogs` must outlive the window. `programDirectory` is where conf.ini and
    // the picture converter are looked for: the directory of the program file (see
    // settings/program_directory.h), or a directory of a test's own.
    MainWindow(ProgramState& state, Dialogs& dialogs, std::string programDirectory,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence of the window's load: InitChannels, the settings, the picture
    // buffer; then the window is centred on its screen. Call once, before show().
    void startUp();

public slots:
    // Channel selection (Option1) for index 0..25: the chart's caption, the selection's
    // highlight, the record view and the chart of that channel.
    void showChannelChart(int index);
    // Record navigation refresh (HScroll1): the record bar's range and the counter from the
    // table, the record at the bar's position in the view and marked in the chart.
    void refreshRecordNavigation();
    // The chart again as bars or as a line, as the check box B (Check1) says.
    void toggleBars();
    // "Info": the about window, made anew when it was closed.
    void showAbout();
    // "Exit".
    void exitProgram();

    // The commands of the files subsystem; each tells its outcome in the status line.
    // "Open Kissfile": capture selection and batch decoding (window/open_command.h).
    void openChosenCaptures();
    // Captures named on the command line: decoded as one batch like a choice in the dialog,
    // once the event that gave them has ended.
    void openFiles(const QStringList& paths);
    // The same for paths as the file system's bytes, which need not be UTF-8.
    void openFiles(std::vector<std::string> paths);
    // "Write CSV File": all records as CSV, named after the capture last decoded.
    void writeCsv();
    // "Write TLM File": the report of the record on display, from the texts the window shows.
    void writeTlmReport();
    // The picture button "S" and "Save Picture": the client area as a bitmap, handed to the
    // converter for PNG.
    void savePicture();

    // The end of every decoded capture: the channel selection for kFirstChannel, then its
    // selector selected (a second selection if it was not yet), then the navigation refresh.
    void showFirstChannel();

    // "Listen to TNC...": live reception from a TNC (window/listen_command.h).
    void listenToTnc();
    // "Stop Listening".
    void stopListening();
    // Records arrived while listening: the counter, the record bar and the chart follow the
    // table; the view moves on to the newest record when the user was on the last one, and
    // stays on the record the user chose otherwise, also while the oldest records leave the
    // full table.
    void followLiveRecords();
    // "Telemetry History...": the one history window (window/history_window.h), made when
    // first asked for, on the archive of the settings.
    void showHistory();

protected:
    // Capture files dropped on the window are opened like chosen ones.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The close box. While a batch runs or the window listens to a TNC it ends the program
    // like Exit; otherwise only this window closes, and an open about window keeps the
    // program running.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildControls(QWidget* client);
    void connectOpenCommand();
    // What Exit does besides closing this window: the batch ends after the capture being
    // read, the about window closes and the program's event loop ends.
    void endProgram();
    void connectListenCommand();
    // Opening, listening and stopping as the running command allows: one batch or one live
    // session at a time.
    void enableFileCommands();
    // InitChannels: the 25 selector captions, and the record count back to 0 (the entries of
    // the record table keep their contents).
    void initChannels();
    // The open command's reset, as a batch begins: InitChannels and the value boxes emptied.
    void resetForBatch();
    // Start-up step 2: conf.ini sets the picture directory and may hide Command1.
    void applySettings();
    // Start-up step 3: the hidden picture buffer of the window picture.
    void preparePictureBuffer();
    void centreOnScreen();
    // Fills the record view from the record at the record bar's position.
    void showRecord();
    void drawChart(int channel);
    // The record view and navigation when no record is stored.
    void showNoRecords();
    void clearRecordView();
    // The status line: `text`, cut in the middle where it does not fit; all of it as the
    // line's tool tip.
    void setStatusText(const QString& text);
    // True, with the reason in the status line, when the latest batch read no capture, so
    // that no export may be written.
    bool nothingToExport();
    // The client area as the user sees it, without the menu bar.
    QImage clientAreaPicture() const;
    // Lets events through until the converter has ended, kConverterPatience at most.
    void waitForConverter(ConverterRun& converter);
    // The about window while it is open, else nullptr.
    AboutWindow* openAboutWindow() const;

    ProgramState& state_;
    Dialogs& dialogs_;
    const std::string programDirectory_;
    std::unique_ptr<OpenCommand> openCommand_;
    std::unique_ptr<ListenCommand> listenCommand_;
    QAction* openAction_ = nullptr;
    // File -> "Open Recent" (window/recent_captures.h).
    RecentCaptures* recent_ = nullptr;
    QAction* listenAction_ = nullptr;
    QAction* stopListeningAction_ = nullptr;
    // TLM File -> "Save Picture", shown with the button S.
    QAction* pictureAction_ = nullptr;
    // What the window picture copies: set up by preparePictureBuffer().
    QWidget* pictureArea_ = nullptr;
    ChannelPanel* channelPanel_ = nullptr;  // Frame2
    QLabel* satelliteLabel_ = nullptr;      // Label7
    QLabel* rxTimeLabel_ = nullptr;         // Label3
    QGroupBox* chartFrame_ = nullptr;       // Frame1
    ValueChart* chart_ = nullptr;           // MSChart1
    QCheckBox* barsCheck_ = nullptr;        // Check1
    QPushButton* pictureButton_ = nullptr;  // Command1
    QLineEdit* statusLine_ = nullptr;       // Text4
    QLineEdit* recordCounter_ = nullptr;    // Text2
    QScrollBar* recordBar_ = nullptr;       // HScroll1
    // Records that had left the live session's full table when the view last followed it.
    std::uint64_t liveRecordsLeft_ = 0;
    // A window of its own, not a child: while it is open, closing the main window does not end
    // the program.
    std::unique_ptr<AboutWindow> about_;
    // Closed with this window.
    std::unique_ptr<HistoryWindow> history_;
    bool pictureRunning_ = false;
};

}  // namespace tarn
