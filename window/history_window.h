#pragma once

// "TARN-6 Telemetry History": up to four channels of either satellite or both over any time
// range of the station's archive, with the statistics of what is in view. It asks the archive
// only for the time range in view (a quarter wider on either side, so that a pan shows data at once), and
// past Archive::kMaxHistoryPoints records a series for columns of minimum and maximum, so that
// ten million stored records never load at once. It follows records that other connections
// add (the window's live session, `tarn-tlm archive add`): it looks at most once a second.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "archive/archive.h"
#include "window/history_choice.h"

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace tarn {

namespace archive {
class HistoryReader;
}
class HistoryPlot;

class HistoryWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDefaultWidth = 1000;
    static constexpr int kDefaultHeight = 620;
    // The longest the view waits to show what other connections added.
    static constexpr int kLiveMs = 1000;
    // After a zoom or pan, the archive is asked again once the view has rested this long.
    static constexpr int kRequeryMs = 120;

    // Asks for the name of a file to save: caption, proposed name, filter. Empty: cancelled.
    using SaveNameAsker =
        std::function<QString(QWidget* parent, const QString&, const QString&, const QString&)>;

    // `archivePath` is archiveFile(settings) (settings/data_directory.h), `archiveOn` whether
    // conf.ini leaves the archive on. The window never makes the archive's file. Its size,
    // place and choices come from QSettings.
    HistoryWindow(std::string archivePath, bool archiveOn, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    HistoryPlot* plot() const { return plot_; }
    const HistoryChoice& choice() const { return choice_; }
    // The range that Fit shows, ms since 1970 UTC.
    archive::TimeRange range() const { return range_; }

    void applyPreset(HistoryPreset preset);
    void setRange(const archive::TimeRange& range);
    // Switches channel 1..25 on or off; a fifth channel is refused (returns false).
    bool setChannelShown(int channel, bool shown);
    void setSatellites(HistorySatellites satellites);
    void setStyle(HistoryStyle style);
    // "Fit" (Home): all of the range, the value axes to the values in it.
    void fit();
    // Asks the archive for what is in view and draws it, with the statistics, now.
    void refreshNow();

    // One line a series shown: "OBC Temp (C)  TARN-6A: 240 records, min 3.00 at 2026-03-14
    // 09:12:05, max 27.00 at …, mean 15.23"; or "no records in view".
    QString statisticsText() const;

    // "Save CSV...": the records in view, of the satellites shown, in time order in the CSV of
    // the exports. Returns the status text ("NAME has been written" or why not).
    QString saveCsv(const QString& fileName);
    // "Save Picture...": the plot as PNG. Returns the status text.
    QString savePicture(const QString& fileName);
    void setSaveNameAsker(SaveNameAsker asker) { askSaveName_ = std::move(asker); }

public slots:
    // Records were added to the archive (the main window's live session): the view shows them
    // within kLiveMs, and moves on with them when its right edge was at the newest record.
    void recordsAdded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void fillControls();
    bool openArchive();
    // The archive changed when its data version did: redraw, following the newest record.
    void checkArchive();
    void computeStatistics();
    void channelItemChanged(QListWidgetItem* item);
    void rangeFieldsEdited();
    void showRangeInFields();
    void saveChoice();
    void setStatus(const QString& text);
    // Why nothing can be drawn; empty when the archive can be read.
    QString archiveProblem() const;

    const std::string archivePath_;
    const bool archiveOn_;
    std::unique_ptr<archive::Archive> archive_;
    std::unique_ptr<archive::HistoryReader> reader_;
    QString openProblem_;
    std::int64_t dataVersion_ = -1;
    // The newest record of the satellites shown as last drawn, ms.
    std::optional<std::int64_t> newest_;

    HistoryChoice choice_;
    archive::TimeRange range_;
    SaveNameAsker askSaveName_;

    HistoryPlot* plot_ = nullptr;
    QListWidget* channelList_ = nullptr;
    QComboBox* presetBox_ = nullptr;
    QDateTimeEdit* fromField_ = nullptr;
    QDateTimeEdit* toField_ = nullptr;
    QComboBox* satelliteBox_ = nullptr;
    QComboBox* styleBox_ = nullptr;
    QLabel* tracerLabel_ = nullptr;
    QLabel* statisticsLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QTimer requery_;
    QTimer statisticsTimer_;
    QTimer poll_;
    QElapsedTimer sinceCheck_;
    bool filling_ = false;
};

}  // namespace tarn
