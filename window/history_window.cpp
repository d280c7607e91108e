/*
 * Shows telemetry channels over a UTC time range, with pickers, statistics and saving to CSV or
 * PNG. A change by the user goes into choice_, is written to the settings and ends in refreshNow,
 * which asks the archive for the span the plot shows and draws the answer. range_ is what fit goes
 * back to; panning and zooming move only the plot's own view, and queries, statistics and the CSV
 * follow that view. A poll timer notices new data and moves the view along. filling_ is set while
 * code changes the controls, so that those changes are not taken for the user's.
 */
#include "window/history_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "archive/archive_commands.h"
#include "archive/history_reader.h"
#include "decoding/channel_table.h"
#include "decoding/display_text.h"
#include "export/output_file.h"
#include "export/record_formats.h"
#include "window/artwork.h"
#include "window/history_plot.h"
#include "window/window_texts.h"

namespace tarn {

using namespace Qt::StringLiterals;
using archive::TimeRange;

namespace {

// Milliseconds, as 64-bit numbers: 30 * kDay is 2,592,000,000, more than a 32-bit int can hold.
constexpr qint64 kHour = 3'600'000;
constexpr qint64 kDay = 24 * kHour;
constexpr qint64 kMinute = 60'000;

QString utcText(qint64 millis, const QString& format = u"yyyy-MM-dd hh:mm:ss"_s) {
    return QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc()).toString(format);
}

QString valueOf(int channel, double value) {
    return valueText(channelAt(channel).rule, value, QString(QLatin1Char(decimalSeparator())));
}

// A range with room around it, so that its first and last record are not on the frame.
TimeRange padded(const TimeRange& range) {
    // A twentieth of the range on each side, but at least a minute. A pass of 10 minutes would get
    // 30 s and so gets the full minute; 10 hours get 30 minutes. The minimum also gives a range of
    // a single record some width, without which it could not be shown.
    const qint64 pad = std::max<qint64>(kMinute, (range.to - range.from) / 20);
    return {range.from - pad, range.to + pad};
}

// Returns an empty name when the user cancels, which the save buttons take as nothing to do.
QString defaultAsker(QWidget* parent, const QString& caption, const QString& proposed,
                     const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
}

}  // namespace

// The order matters: the widgets must exist before fillControls sets them, choice_ must be loaded
// before that, and the archive is tried before the first range is chosen, since some presets ask
// it for their range. Qt::Window makes this a window of its own even with a parent, which still
// owns it.
HistoryWindow::HistoryWindow(std::string archivePath, bool archiveOn, QWidget* parent)
    : QWidget(parent, Qt::Window),
      archivePath_(std::move(archivePath)),
      archiveOn_(archiveOn),
      askSaveName_(defaultAsker) {
    setObjectName(u"HistoryWindow"_s);
    setWindowTitle(u"TARN-6 Telemetry History"_s);
    setWindowIcon(programIcon());
    buildControls();

    QSettings settings;
    choice_ = loadHistoryChoice(settings);
    // restoreGeometry fails on the empty value of a first start, and the default size is used
    // then.
    if (!restoreGeometry(settings.value(u"HistoryWindow/geometry"_s).toByteArray())) {
        resize(kDefaultWidth, kDefaultHeight);
    }
    fillControls();

    // Single shot and restarted by each view change, so a run of wheel steps or a drag leads to
    // one query, kRequeryMs after the last of them.
    requery_.setSingleShot(true);
    requery_.setInterval(kRequeryMs);
    connect(&requery_, &QTimer::timeout, this, &HistoryWindow::refreshNow);
    // Statistics wait twice as long as the redraw and are restarted by each refresh, so they are
    // computed once the view has come to rest.
    statisticsTimer_.setSingleShot(true);
    statisticsTimer_.setInterval(2 * kRequeryMs);
    connect(&statisticsTimer_, &QTimer::timeout, this, &HistoryWindow::computeStatistics);
    poll_.setInterval(kLiveMs);
    connect(&poll_, &QTimer::timeout, this, &HistoryWindow::checkArchive);
    poll_.start();
    sinceCheck_.start();

    openArchive();
    if (choice_.preset == HistoryPreset::Custom) {
        setRange({choice_.fromMillis, choice_.toMillis});
    } else {
        applyPreset(choice_.preset);
    }
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::buildControls() {
    auto* top = new QHBoxLayout;
    presetBox_ = new QComboBox;
    presetBox_->setObjectName(u"historyPreset"_s);
    // The index of an item is cast to HistoryPreset and back, so the items must stay in the order
    // of that enum's values. The same holds for the satellite and style boxes below and their
    // enums.
    presetBox_->addItems({u"Last pass"_s, u"24 hours"_s, u"7 days"_s, u"30 days"_s, u"Everything"_s,
                          u"From - To"_s});
    fromField_ = new QDateTimeEdit;
    fromField_->setObjectName(u"historyFrom"_s);
    toField_ = new QDateTimeEdit;
    toField_->setObjectName(u"historyTo"_s);
    for (QDateTimeEdit* field : {fromField_, toField_}) {
        // Without this the fields would take what is typed as local time, and toMSecsSinceEpoch
        // would be off by the zone's offset.
        field->setTimeSpec(Qt::UTC);
        field->setDisplayFormat(u"yyyy-MM-dd hh:mm:ss"_s);
        field->setCalendarPopup(true);
    }
    satelliteBox_ = new QComboBox;
    satelliteBox_->setObjectName(u"historySatellites"_s);
    satelliteBox_->addItems({u"TARN-6A"_s, u"TARN-6B"_s, u"TARN-6A and 6B"_s});
    styleBox_ = new QComboBox;
    styleBox_->setObjectName(u"historyStyle"_s);
    styleBox_->addItems({u"Points"_s, u"Lines"_s, u"Points and lines"_s});
    auto* fitButton = new QPushButton(u"Fit"_s);
    fitButton->setObjectName(u"historyFit"_s);
    fitButton->setToolTip(u"All of the range (Home)"_s);
    auto* csvButton = new QPushButton(u"Save CSV..."_s);
    csvButton->setObjectName(u"historySaveCsv"_s);
    auto* pictureButton = new QPushButton(u"Save Picture..."_s);
    pictureButton->setObjectName(u"historySavePicture"_s);

    top->addWidget(new QLabel(u"Range:"_s));
    top->addWidget(presetBox_);
    top->addWidget(new QLabel(u"From"_s));
    top->addWidget(fromField_);
    top->addWidget(new QLabel(u"To"_s));
    top->addWidget(toField_);
    top->addWidget(new QLabel(u"UTC"_s));
    top->addSpacing(12);
    top->addWidget(satelliteBox_);
    top->addWidget(styleBox_);
    top->addStretch();
    top->addWidget(fitButton);
    top->addWidget(csvButton);
    top->addWidget(pictureButton);

    channelList_ = new QListWidget;
    channelList_->setObjectName(u"historyChannels"_s);
    channelList_->setToolTip(u"Up to four channels at once"_s);
    for (int channel = 1; channel <= kChannelCount; ++channel) {
        auto* item = new QListWidgetItem(channelCaption(channel), channelList_);
        // The channel number travels with the item, so the handlers don't depend on the row, which
        // counts from 0 while channels count from 1.
        item->setData(Qt::UserRole, channel);
        // Not selectable: a row can only be ticked, and the tick alone says whether the channel is
        // shown.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    plot_ = new HistoryPlot;
    auto* splitter = new QSplitter;
    splitter->addWidget(channelList_);
    splitter->addWidget(plot_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 800});

    tracerLabel_ = new QLabel;
    tracerLabel_->setObjectName(u"historyTracer"_s);
    tracerLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statisticsLabel_ = new QLabel;
    statisticsLabel_->setObjectName(u"historyStatistics"_s);
    statisticsLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statisticsLabel_->setWordWrap(true);
    statusLabel_ = new QLabel;
    statusLabel_->setObjectName(u"historyStatus"_s);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    layout->addWidget(tracerLabel_);
    layout->addWidget(statisticsLabel_);
    layout->addWidget(statusLabel_);

    // The connections come last, after the list is filled, so that setting up the items does not
    // reach channelItemChanged. The boxes use activated, which Qt sends only for a choice by the
    // user, so setCurrentIndex elsewhere does not run these handlers again.
    connect(presetBox_, &QComboBox::activated, this,
            [this](int index) { applyPreset(static_cast<HistoryPreset>(index)); });
    for (QDateTimeEdit* field : {fromField_, toField_}) {
        connect(field, &QDateTimeEdit::editingFinished, this, &HistoryWindow::rangeFieldsEdited);
    }
    connect(satelliteBox_, &QComboBox::activated, this,
            [this](int index) { setSatellites(static_cast<HistorySatellites>(index)); });
    connect(styleBox_, &QComboBox::activated, this,
            [this](int index) { setStyle(static_cast<HistoryStyle>(index)); });
    connect(channelList_, &QListWidget::itemChanged, this, &HistoryWindow::channelItemChanged);
    connect(fitButton, &QPushButton::clicked, this, &HistoryWindow::fit);
    connect(new QShortcut(QKeySequence(Qt::Key_Home), this), &QShortcut::activated, this,
            &HistoryWindow::fit);
    connect(csvButton, &QPushButton::clicked, this, [this] {
        const QString name =
            askSaveName_(this, u"Save CSV"_s, u"tarn6-history.csv"_s, u"CSV Files (*.csv)"_s);
        if (!name.isEmpty()) {
            setStatus(saveCsv(name));
        }
    });
    connect(pictureButton, &QPushButton::clicked, this, [this] {
        const QString name = askSaveName_(this, u"Save Picture"_s, u"tarn6-history.png"_s,
                                          u"PNG Pictures (*.png)"_s);
        if (!name.isEmpty()) {
            setStatus(savePicture(name));
        }
    });
    // The plot has already moved when this comes. The fields follow at once, while the archive is
    // asked only when the timer runs out; until then the points fetched beyond the edges fill the
    // view.
    connect(plot_, &HistoryPlot::viewChanged, this, [this] {
        requery_.start();
        showRangeInFields();
    });
    connect(plot_, &HistoryPlot::traced, tracerLabel_, &QLabel::setText);
}

// Brings the controls in line with choice_, which is the one truth; a tick that choice_ does not
// bear out is taken back here. setCheckState sends itemChanged, so without filling_ each tick set
// here would run setChannelShown while the loop is still going.
void HistoryWindow::fillControls() {
    filling_ = true;
    presetBox_->setCurrentIndex(static_cast<int>(choice_.preset));
    satelliteBox_->setCurrentIndex(static_cast<int>(choice_.satellites));
    styleBox_->setCurrentIndex(static_cast<int>(choice_.style));
    for (int row = 0; row < channelList_->count(); ++row) {
        QListWidgetItem* item = channelList_->item(row);
        const int channel = item->data(Qt::UserRole).toInt();
        const bool shown = std::find(choice_.channels.begin(), choice_.channels.end(), channel) !=
                           choice_.channels.end();
        item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
}

// The reasons in the order in which openArchive gives up: switched off, no path, then the error of
// the last attempt to open.
QString HistoryWindow::archiveProblem() const {
    if (!archiveOn_) {
        return u"The archive is off: conf.ini says ARCHIVE=NO.\n"
               "Remove that line (or write ARCHIVE=YES) to keep every record decoded or heard,\n"
               "and its history appears here."_s;
    }
    if (archivePath_.empty()) {
        return u"There is no data directory for the archive.\n"
               "Name its file in conf.ini with ARCHIVE_PATH=/path/to/archive.sqlite."_s;
    }
    return openProblem_;
}

// Safe to call before each use: it returns at once when open and otherwise tries again, so an
// archive made after the window was opened is found. A set reader_ stands for both objects being
// open.
bool HistoryWindow::openArchive() {
    if (reader_) {
        return true;
    }
    if (!archiveOn_ || archivePath_.empty()) {
        return false;
    }
    try {
        reader_ = std::make_unique<archive::HistoryReader>(archivePath_);
        archive_ = std::make_unique<archive::Archive>(archivePath_);
        dataVersion_ = reader_->dataVersion();
        openProblem_.clear();
        return true;
    } catch (const archive::ArchiveError& error) {
        // The reader may have opened before the second object or the version query threw. Both are
        // dropped, or the next call would see reader_ set and report success with archive_ null.
        reader_.reset();
        archive_.reset();
        std::error_code missing;
        // The overload with an error code does not throw; a path that cannot be examined counts as
        // not there.
        if (!std::filesystem::exists(archivePath_, missing)) {
            openProblem_ = u"There is no archive yet at "_s + localText(archivePath_) +
                           u".\nIt is made when the first capture is decoded or the first pass "
                           "heard,\nor with \"tarn-tlm archive add CAPTURE...\"."_s;
        } else {
            openProblem_ = localText(error.what());
        }
        return false;
    }
}

// Turns a preset into a range counted from the present moment, makes it the range of fit and shows
// it. Presets are worked out anew at each call, so "24 hours" saved yesterday means the last 24
// hours today.
void HistoryWindow::applyPreset(HistoryPreset preset) {
    choice_.preset = preset;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const std::optional<Satellite> filter = satelliteFilter(choice_.satellites);
    // The range for Month, and also what is left for LastPass and Everything when the archive is
    // not open or has no record of the chosen satellites.
    TimeRange range{now - 30 * kDay, now};
    try {
        switch (preset) {
        case HistoryPreset::LastPass:
            if (openArchive()) {
                if (const auto pass = reader_->lastPass(filter)) {
                    range = padded(*pass);
                }
            }
            break;
        case HistoryPreset::Day:
            range = {now - kDay, now};
            break;
        case HistoryPreset::Week:
            range = {now - 7 * kDay, now};
            break;
        case HistoryPreset::Month:
            break;
        case HistoryPreset::Everything:
            if (openArchive()) {
                if (const auto span = reader_->span(filter)) {
                    range = padded(*span);
                }
            }
            break;
        case HistoryPreset::Custom:
            // Choosing "From - To" keeps the range already in use, so the picture does not jump;
            // the 30 days serve only when none has been set.
            range = range_.to > range_.from ? range_ : range;
            break;
        }
    } catch (const archive::ArchiveError& error) {
        openProblem_ = localText(error.what());
    }
    filling_ = true;
    presetBox_->setCurrentIndex(static_cast<int>(preset));
    filling_ = false;
    range_ = range;
    saveChoice();
    fit();
}

// Makes a range typed or loaded from the settings the current one. An empty or reversed range is
// ignored and leaves choice_, range_ and the plot as they were.
void HistoryWindow::setRange(const TimeRange& range) {
    if (range.to <= range.from) {
        return;
    }
    choice_.preset = HistoryPreset::Custom;
    choice_.fromMillis = range.from;
    choice_.toMillis = range.to;
    presetBox_->setCurrentIndex(static_cast<int>(HistoryPreset::Custom));
    range_ = range;
    saveChoice();
    fit();
}

void HistoryWindow::rangeFieldsEdited() {
    if (filling_) {
        return;
    }
    const TimeRange range{fromField_->dateTime().toMSecsSinceEpoch(),
                          toField_->dateTime().toMSecsSinceEpoch()};
    // editingFinished also comes when a field merely loses the focus. Without this comparison,
    // tabbing through fields that show range_ would turn a preset into Custom and query again.
    if (range.from != range_.from || range.to != range_.to) {
        setRange(range);
    }
}

void HistoryWindow::showRangeInFields() {
    filling_ = true;
    const auto [from, to] = plot_->visibleMillis();
    fromField_->setDateTime(QDateTime::fromMSecsSinceEpoch(from, QTimeZone::utc()));
    toField_->setDateTime(QDateTime::fromMSecsSinceEpoch(to, QTimeZone::utc()));
    filling_ = false;
}

// Returns false only when the channel was refused because the list is full; asking for the state
// it already has is true and costs no query. New channels go to the end, so choice_ keeps the
// order in which they were switched on, and refreshNow hands them to the plot in that order.
bool HistoryWindow::setChannelShown(int channel, bool shown) {
    auto& channels = choice_.channels;
    const auto at = std::find(channels.begin(), channels.end(), channel);
    if (shown && at == channels.end()) {
        if (channels.size() >= HistoryChoice::kMostChannels) {
            setStatus(u"At most four channels at once: switch one off first."_s);
            // The user's click has already ticked the item; this takes the tick off again, as
            // choice_ was not changed.
            fillControls();
            return false;
        }
        channels.push_back(channel);
    } else if (!shown && at != channels.end()) {
        channels.erase(at);
    } else {
        return true;
    }
    fillControls();
    saveChoice();
    refreshNow();
    // After refreshNow, since the value axes are fitted to the points just drawn.
    plot_->fitValueAxes();
    return true;
}

void HistoryWindow::channelItemChanged(QListWidgetItem* item) {
    if (!filling_) {
        setChannelShown(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
    }
}

void HistoryWindow::setSatellites(HistorySatellites satellites) {
    choice_.satellites = satellites;
    fillControls();
    saveChoice();
    refreshNow();
}

void HistoryWindow::setStyle(HistoryStyle style) {
    choice_.style = style;
    fillControls();
    saveChoice();
    refreshNow();
}

// The time range must be set first, as refreshNow queries what the plot shows, and the value axes
// last, as they are fitted to the points that query brought.
void HistoryWindow::fit() {
    plot_->setVisibleMillis(range_.from, range_.to);
    showRangeInFields();
    refreshNow();
    plot_->fitValueAxes();
}

void HistoryWindow::refreshNow() {
    // A query still waiting would only repeat this one.
    requery_.stop();
    std::vector<HistorySeries> series;
    // The empty series clears the plot, so that the reason stands alone in the middle of it.
    if (!openArchive()) {
        plot_->draw(series, choice_.style);
        plot_->setMessage(archiveProblem());
        statisticsLabel_->clear();
        return;
    }
    const auto [from, to] = plot_->visibleMillis();
    const qint64 width = std::max<qint64>(1, to - from);
    // A quarter of the view on either side, so that a short pan shows records before the
    // archive is asked again; one column a pixel.
    const TimeRange fetch{from - width / 4, to + width / 4};
    // The fetch is one and a half views wide, so the columns are as well: a plot area 800 pixels
    // wide asks for 1200, of which about 800 fall in view.
    const int columns = std::max(1, plot_->axisRect()->width() * 3 / 2);
    const std::vector<Satellite> satellites = satellitesOf(choice_.satellites);
    QStringList missing;
    try {
        for (const int channel : choice_.channels) {
            for (const Satellite satellite : satellites) {
                const archive::ChannelHistory history =
                    archive_->channelHistory(satellite, channel, fetch, columns);
                series.push_back({channel, satellite, history.reduced,
                                  history.reduced ? archive::drawPoints(history.columns)
                                                  : archive::drawPoints(history.points)});
            }
        }
        std::uint64_t total = 0;
        for (const Satellite satellite : satellites) {
            // Counts the view itself, not the wider fetch: records just beyond the edges must not
            // hide the message that nothing is in sight.
            const std::uint64_t count = archive_->recordCount({from, to}, satellite);
            total += count;
            if (count == 0) {
                missing.append(satelliteText(satellite));
            }
        }
        if (const auto span = reader_->span(satelliteFilter(choice_.satellites))) {
            // The end of a span is exclusive, so the newest record lies one millisecond before it.
            // checkArchive compares the view's right edge with this value to tell whether the user
            // was watching the newest data.
            newest_ = span->to - 1;
        }
        plot_->draw(series, choice_.style);
        const QString between = u" between "_s + utcText(from, u"yyyy-MM-dd hh:mm"_s) + u" and "_s +
                                utcText(to, u"yyyy-MM-dd hh:mm"_s) + u" UTC"_s;
        if (choice_.channels.empty()) {
            // The order of the cases matters: with no record at all, each satellite is in
            // `missing` too, and the shorter text is meant for that. The third case therefore
            // arises only when one satellite has records and another has none.
            plot_->setMessage(u"Choose up to four channels in the list on the left."_s);
        } else if (total == 0) {
            plot_->setMessage(u"No record"_s + between + u"."_s);
        } else if (!missing.isEmpty()) {
            // Every channel comes from the same records: a satellite without records has no
            // values in any.
            plot_->setMessage(u"No values of "_s + missing.join(u", "_s) + between + u"."_s);
        } else {
            plot_->setMessage({});
        }
    } catch (const archive::ArchiveError& error) {
        // The error may come after some channels were read; the plot is emptied rather than left
        // with part of them or with the previous view.
        plot_->draw({}, choice_.style);
        plot_->setMessage(localText(error.what()));
    }
    statisticsTimer_.start();
}

// One line for each channel and satellite, over exactly the view. It runs from a timer, so it
// reads the view and choice_ as they are now, not as they were when the refresh started it.
void HistoryWindow::computeStatistics() {
    if (!reader_) {
        statisticsLabel_->clear();
        return;
    }
    const auto [from, to] = plot_->visibleMillis();
    QStringList lines;
    try {
        for (const int channel : choice_.channels) {
            for (const Satellite satellite : satellitesOf(choice_.satellites)) {
                const archive::ChannelStatistics s =
                    reader_->statistics(satellite, channel, {from, to});
                QString line = channelCaption(channel) + u"  "_s + satelliteText(satellite) + u": "_s;
                if (s.count == 0) {
                    line += u"no records in view"_s;
                } else {
                    // Minimum and maximum are values that occurred and are written by the
                    // channel's own rule; the mean has two decimals for every channel.
                    line += QString::number(s.count) +
                            (s.count == 1 ? u" record"_s : u" records"_s) + u", min "_s +
                            valueOf(channel, s.min) + u" at "_s + utcText(s.minMillis) +
                            u", max "_s + valueOf(channel, s.max) + u" at "_s +
                            utcText(s.maxMillis) + u", mean "_s +
                            QString::fromStdString(twoDecimals(s.mean, decimalSeparator()));
                }
                lines.append(line);
            }
        }
    } catch (const archive::ArchiveError& error) {
        lines = QStringList{localText(error.what())};
    }
    statisticsLabel_->setText(lines.join(u'\n'));
}

QString HistoryWindow::statisticsText() const {
    return statisticsLabel_->text();
}

// Runs on each tick of the poll timer and from recordsAdded. While the archive is not open it
// tries to open it, and then applies the preset again, because the last pass or the whole span
// could not be known before.
void HistoryWindow::checkArchive() {
    sinceCheck_.restart();
    if (!reader_) {
        if (openArchive()) {
            applyPreset(choice_.preset);
        }
        return;
    }
    try {
        const std::int64_t version = reader_->dataVersion();
        // An unchanged version means nothing new to show, so an idle archive costs one small query
        // a tick.
        if (version == dataVersion_) {
            return;
        }
        // Kept before the queries below; newest_, in contrast, must still be the value of the last
        // refresh here, and refreshNow at the end renews it.
        dataVersion_ = version;
        const auto [from, to] = plot_->visibleMillis();
        const auto span = reader_->span(satelliteFilter(choice_.satellites));
        // The view follows when its right edge was at or past the newest record.
        if (span && newest_ && to >= *newest_ && span->to > to) {
            // Moves the view past the new end by a fiftieth of its width, so the next few records
            // fit without another move. With 24 hours in view and an end one minute beyond the
            // edge, that is 1 minute plus 28.8 minutes. Both edges move alike, so the zoom stays.
            const qint64 shift = span->to - to + (to - from) / 50;
            // Only the end grows, so fit afterwards shows the old range together with the new
            // records.
            range_.to = std::max<std::int64_t>(range_.to, to + shift);
            plot_->setVisibleMillis(from + shift, to + shift);
            showRangeInFields();
        }
    } catch (const archive::ArchiveError& error) {
        plot_->setMessage(localText(error.what()));
        return;
    }
    refreshNow();
}

// Records may arrive much faster than the plot should redraw. A call within kLiveMs of the last
// check does nothing and leaves them to the poll timer; a later one checks at once and restarts
// the timer, so that its tick does not follow right behind.
void HistoryWindow::recordsAdded() {
    if (sinceCheck_.elapsed() >= kLiveMs) {
        checkArchive();
        poll_.start();
    }
}

// Writes the records of the chosen satellites in the view; the ticked channels play no part.
// Returns the text for the status line, for success and failure alike.
QString HistoryWindow::saveCsv(const QString& fileName) {
    if (!openArchive()) {
        return archiveProblem();
    }
    const auto [from, to] = plot_->visibleMillis();
    const std::optional<Satellite> filter = satelliteFilter(choice_.satellites);
    const OutputResult result = writeOutputFile(localBytes(fileName), {}, [&](std::ostream& out) {
        RecordTextOptions options;
        options.decimalSeparator = decimalSeparator();
        const auto writer = makeRecordTextWriter(RecordFormat::Csv, out, options);
        try {
            // An archive error is turned into false here, so it reaches writeOutputFile as a
            // failed write and does not pass through it as an exception.
            return archive::exportRecords(*archive_, {from, to}, filter, *writer);
        } catch (const archive::ArchiveError&) {
            return false;
        }
    });
    return localText(result.statusText());
}

QString HistoryWindow::savePicture(const QString& fileName) {
    if (plot_->savePng(fileName)) {
        return fileName + u" saved"_s;
    }
    return fileName + u" could not be written"_s;
}

void HistoryWindow::setStatus(const QString& text) {
    statusLabel_->setText(text);
}

void HistoryWindow::saveChoice() {
    QSettings settings;
    saveHistoryChoice(settings, choice_);
}

// The geometry is stored only on closing, while choice_ is also saved at each change.
void HistoryWindow::closeEvent(QCloseEvent* event) {
    QSettings settings;
    settings.setValue(u"HistoryWindow/geometry"_s, saveGeometry());
    saveHistoryChoice(settings, choice_);
    QWidget::closeEvent(event);
}

}  // namespace tarn
