#pragma once

#include <QMainWindow>

#include <memory>
#include <optional>
#include <string>

#include "app/program_state.h"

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
class ChannelPanel;
class Dialogs;
class OpenCommand;
class ValueChart;

// The main window Form1. It places the controls, ties them to their handlers and shows the
// program state; decoding and files are left to the core and to the commands it calls.
// Every handler is a public member named after its control and event, so that commands and
// tests can run it directly.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // `state` and `dialogs` must outlive the window. `programDirectory` is where conf.ini and
    // the picture converter are looked for: the directory of the program file (see
    // files/program_directory.h), or a directory of a test's own.
    MainWindow(ProgramState& state, Dialogs& dialogs, std::string programDirectory,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence of the window's load: InitChannels, the settings, the picture
    // buffer; then the window is centred on its screen. Call once, before show().
    void startUp();

    // InitChannels: the 25 selector captions, and the record count back to 0 (the entries of
    // the record table keep their contents).
    void initChannels();

    // What the end of every decoded capture requires: the channel selection for channel 2,
    // then Option1(2) selected (a second selection if it was not yet), then HScroll1_Change.
    void captureDecoded();

    // DecodeFile on the window's side: decodes the capture at `path` into the record table under
    // the busy pointer, then runs captureDecoded(). A capture that cannot be opened is reported
    // in the "Open Error" box instead and nothing more happens; one whose reading fails part-way
    // is reported too, and its records so far are shown. Returns the core's error, if any.
    std::optional<FileError> decodeCapture(const std::string& path);

    // The open command's reset of the value boxes Text1(0..25).
    void clearValueBoxes();
    // The status line Text4.
    void setStatusText(const QString& text);

    ChannelPanel& channelPanel() const { return *panel_; }
    ValueChart& chart() const { return *chart_; }
    QCheckBox* check1() const { return check1_; }
    QPushButton* command1() const { return command1_; }
    QScrollBar* hScroll1() const { return hScroll1_; }
    OpenCommand& openCommand() const { return *open_; }
    // The about window while it is open, else nullptr.
    AboutWindow* aboutWindow() const;

public slots:
    // Channel selection for index 0..25.
    void option1Click(int index);
    // Record navigation refresh.
    void hScroll1Change();
    // Fills the record view from the record at the scroll bar's position.
    void showRecord();
    void drawChart(int channel);
    void check1Click();
    void mnuInfoClick();
    void menuFileExitClick();

    // The commands of the files subsystem; each tells its outcome in the status line.
    // "Open Kissfile": capture selection and batch decoding (window/open_command.h).
    void menuFileOpenClick();
    // "Write CSV File": all records as CSV, named after the capture last decoded.
    void writeCsvFileClick();
    // "Write TLM File": the report of the record on display, from the texts the window shows.
    void writeTlmFileClick();
    // The picture button "S": the client area as a bitmap, handed to the converter for PNG.
    void command1Click();

protected:
    // Capture files dropped on the window are opened like chosen ones.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMenus();
    void buildControls(QWidget* client);
    // Start-up step 2: conf.ini sets the picture directory and may hide Command1.
    void applySettings();
    // Start-up step 3: the hidden picture buffer of the window picture.
    void preparePictureBuffer();
    void centreOnScreen();
    // The record view and navigation when no record is stored.
    void showNoRecords();
    void clearRecordView();
    // The client area as the user sees it, without the menu bar.
    QImage clientAreaPicture() const;

    ProgramState& state_;
    Dialogs& dialogs_;
    const std::string programDirectory_;
    std::unique_ptr<OpenCommand> open_;
    QAction* menuFileOpen_ = nullptr;
    // What the window picture copies: set up by preparePictureBuffer().
    QWidget* pictureArea_ = nullptr;
    ChannelPanel* panel_ = nullptr;
    QLabel* label7_ = nullptr;
    QLabel* label3_ = nullptr;
    QGroupBox* frame1_ = nullptr;
    ValueChart* chart_ = nullptr;
    QCheckBox* check1_ = nullptr;
    QPushButton* command1_ = nullptr;
    QLineEdit* text4_ = nullptr;
    QLineEdit* text2_ = nullptr;
    QScrollBar* hScroll1_ = nullptr;
    // A window of its own, not a child: while it is open, closing the main window does not end
    // the program.
    std::unique_ptr<AboutWindow> about_;
};

}  // namespace tarn
