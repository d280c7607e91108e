#include "window/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QUrl>

#include "decoding/channel_table.h"
#include "export/csv_export.h"
#include "export/tlm_report.h"
#include "picture/converter_run.h"
#include "picture/picture_export.h"
#include "settings/data_directory.h"
#include "settings/pictures_location.h"
#include "settings/settings_file.h"
#include "window/about_window.h"
#include "window/artwork.h"
#include "window/channel_panel.h"
#include "window/dialogs.h"
#include "window/history_window.h"
#include "window/listen_command.h"
#include "window/open_command.h"
#include "window/own_look.h"
#include "window/panel_frame.h"
#include "window/recent_captures.h"
#include "window/record_bar.h"
#include "window/text_fit.h"
#include "window/twips.h"
#include "window/ui_font.h"
#include "window/value_chart.h"
#include "window/window_colours.h"
#include "window/window_texts.h"

namespace tarn {

using namespace Qt::StringLiterals;

namespace {

constexpr int kClientWidth = 10290;  // twips
constexpr int kClientHeight = 7890;

// The channel shown after every capture: prim Power Curr, the one users know to look at first.
constexpr int kFirstChannel = 2;

void setTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// The local files among dropped URLs.
QStringList droppedFiles(const QMimeData* data) {
    QStringList files;
    if (data != nullptr && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                files.append(url.toLocalFile());
            }
        }
    }
    return files;
}

}  // namespace

MainWindow::MainWindow(ProgramState& state, Dialogs& dialogs, std::string programDirectory,
                       QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      state_(state),
      dialogs_(dialogs),
      programDirectory_(std::move(programDirectory)),
      openCommand_(std::make_unique<OpenCommand>(state, dialogs, this)),
      listenCommand_(std::make_unique<ListenCommand>(state, dialogs, this)) {
    setObjectName(u"Form1"_s);
    setWindowTitle(programTitle());
    setWindowIcon(programIcon());

    auto* client = new QWidget(this);
    client->setObjectName(u"client"_s);
    client->setFixedSize(twips::px(kClientWidth), twips::px(kClientHeight));
    client->setFont(standardFont());
    client->setPalette(windowPalette());
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    buildMenus();
    buildControls(client);
    // The size follows the client area and the menu bar; the user cannot drag it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Made after the controls, and so deleted after them.
    QStyle* style = QStyleFactory::create(u"Fusion"_s);
    style->setParent(this);
    useOwnLook(*this, *style);

    setAcceptDrops(true);
    connectOpenCommand();
    connectListenCommand();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setFont(standardFont());

    // Alt and the underlined letter open a menu, F10 the first one.
    QMenu* file = bar->addMenu(u"&File"_s);
    file->setFont(standardFont());
    file->setObjectName(u"MnuFile"_s);
    QAction* open = file->addAction(u"Open Kissfile"_s);
    open->setObjectName(u"MenuFileOpen"_s);
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    openAction_ = open;
    QMenu* recent = file->addMenu(u"Open Recent"_s);
    recent->setFont(standardFont());
    recent->setObjectName(u"MenuFileRecent"_s);
    recent_ = new RecentCaptures(recent);
    listenAction_ = file->addAction(u"Listen to TNC..."_s);
    listenAction_->setObjectName(u"MenuFileListen"_s);
    stopListeningAction_ = file->addAction(u"Stop Listening"_s);
    stopListeningAction_->setObjectName(u"MenuFileStopListening"_s);
    stopListeningAction_->setEnabled(false);
    QAction* exit = file->addAction(u"Exit"_s);
    exit->setObjectName(u"MenuFileExit"_s);
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* tlm = bar->addMenu(u"&TLM File"_s);
    tlm->setFont(standardFont());
    tlm->setObjectName(u"MnuSettings"_s);
    QAction* csv = tlm->addAction(u"Write CSV File"_s);
    csv->setObjectName(u"WriteCSVFile"_s);
    csv->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    QAction* report = tlm->addAction(u"Write TLM File"_s);
    report->setObjectName(u"WriteTLMFile"_s);
    report->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    // The button S as a menu item, so that it has a key.
    pictureAction_ = tlm->addAction(u"Save Picture"_s);
    pictureAction_->setObjectName(u"SavePicture"_s);
    pictureAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    QAction* history = tlm->addAction(u"Telemetry History..."_s);
    history->setObjectName(u"TelemetryHistory"_s);
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));

    // A bare action on the bar acts when its title is clicked.
    QAction* info = bar->addAction(u"&Info"_s);
    info->setObjectName(u"MnuInfo"_s);
    auto* firstMenuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(firstMenuKey, &QShortcut::activated, bar,
            [bar, file] { bar->setActiveAction(file->menuAction()); });

    connect(open, &QAction::triggered, this, &MainWindow::openChosenCaptures);
    connect(listenAction_, &QAction::triggered, this, &MainWindow::listenToTnc);
    connect(stopListeningAction_, &QAction::triggered, this, &MainWindow::stopListening);
    connect(exit, &QAction::triggered, this, &MainWindow::exitProgram);
    connect(csv, &QAction::triggered, this, &MainWindow::writeCsv);
    connect(report, &QAction::triggered, this, &MainWindow::writeTlmReport);
    connect(pictureAction_, &QAction::triggered, this, &MainWindow::savePicture);
    connect(info, &QAction::triggered, this, &MainWindow::showAbout);
    connect(history, &QAction::triggered, this, &MainWindow::showHistory);
}

void MainWindow::buildControls(QWidget* client) {
    channelPanel_ = new ChannelPanel(client);
    channelPanel_->setGeometry(twips::rect(120, 120, 10095, 2775));

    satelliteLabel_ = new QLabel(client);
    satelliteLabel_->setObjectName(u"Label7"_s);
    satelliteLabel_->setGeometry(twips::rect(3240, 3000, 3855, 255));
    satelliteLabel_->setFont(uiFont(8.25, true));
    setTextColour(satelliteLabel_, QPalette::WindowText, QColor(0, 0, 255));

    auto* label5 = new QLabel(u"RX Time:"_s, client);
    label5->setObjectName(u"Label5"_s);
    label5->setGeometry(twips::rect(7440, 3000, 735, 255));

    rxTimeLabel_ = new QLabel(client);
    rxTimeLabel_->setObjectName(u"Label3"_s);
    rxTimeLabel_->setGeometry(twips::rect(8280, 3000, 1935, 255));
    rxTimeLabel_->setFont(uiFont(8.25, true));
    rxTimeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    chartFrame_ = new PanelFrame(client);
    chartFrame_->setObjectName(u"Frame1"_s);
    chartFrame_->setGeometry(twips::rect(120, 3240, 10095, 4095));
    chartFrame_->setFont(uiFont(9.75, true));

    chart_ = new ValueChart(chartFrame_);
    chart_->setGeometry(twips::rect(120, 240, 9855, 3735));
    chart_->setFont(standardFont());

    barsCheck_ = new QCheckBox(u"B"_s, chartFrame_);
    barsCheck_->setObjectName(u"Check1"_s);
    barsCheck_->setGeometry(twips::rect(9480, 3720, 375, 255));
    barsCheck_->setFont(standardFont());
    barsCheck_->setChecked(true);
    // Over the chart's lower right corner, on a ground of its own; the box and the "B" fit its
    // 25 pixels only with a narrow gap between them.
    barsCheck_->raise();
    barsCheck_->setAutoFillBackground(true);
    barsCheck_->setStyleSheet(u"QCheckBox { spacing: 2px; }"_s);

    pictureButton_ = new QPushButton(u"S"_s, client);
    pictureButton_->setObjectName(u"Command1"_s);
    pictureButton_->setGeometry(twips::rect(240, 7440, 495, 315));

    statusLine_ = new QLineEdit(client);
    statusLine_->setObjectName(u"Text4"_s);
    statusLine_->setGeometry(twips::rect(840, 7440, 6855, 285));
    statusLine_->setReadOnly(true);
    statusLine_->setFrame(false);
    statusLine_->setFocusPolicy(Qt::NoFocus);
    setTextColour(statusLine_, QPalette::Text, QColor(128, 128, 128));

    recordCounter_ = new QLineEdit(client);
    recordCounter_->setObjectName(u"Text2"_s);
    recordCounter_->setGeometry(twips::rect(7800, 7440, 975, 285));
    recordCounter_->setReadOnly(true);
    recordCounter_->setFrame(false);
    recordCounter_->setFocusPolicy(Qt::NoFocus);
    recordCounter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // One cut of the face for every counter, narrow enough for the widest the table allows.
    recordCounter_->setFont(fittingFont(standardFont(),
                                        counterText(RecordTable::kCapacity, RecordTable::kCapacity),
                                        textRoom(*recordCounter_)));

    recordBar_ = new RecordBar(client);
    recordBar_->setObjectName(u"HScroll1"_s);
    recordBar_->setGeometry(twips::rect(8880, 7440, 1335, 375));
    recordBar_->setRange(1, 1);
    recordBar_->setValue(1);
    recordBar_->setSingleStep(1);
    recordBar_->setPageStep(1);
    // Nothing to step through before the first navigation refresh.
    recordBar_->setEnabled(false);

    connect(channelPanel_, &ChannelPanel::channelClicked, this, &MainWindow::showChannelChart);
    connect(barsCheck_, &QCheckBox::clicked, this, &MainWindow::toggleBars);
    connect(pictureButton_, &QPushButton::clicked, this, &MainWindow::savePicture);
    connect(recordBar_, &QScrollBar::valueChanged, this, &MainWindow::refreshRecordNavigation);
    // The click moves the record bar, whose change shows the record.
    connect(chart_, &ValueChart::recordClicked, recordBar_, &QScrollBar::setValue);
}

void MainWindow::connectOpenCommand() {
    // One batch at a time: no second open and no drop until the running one has ended. The
    // menu item's key goes with the item; while it is disabled for a batch, the key is
    // answered by the open command, which says that a batch is running.
    auto* keyWhileBusy = new QShortcut(openAction_->shortcut(), this);
    keyWhileBusy->setEnabled(false);
    connect(keyWhileBusy, &QShortcut::activated, this, &MainWindow::openChosenCaptures);
    connect(openCommand_.get(), &OpenCommand::busyChanged, this, [this, keyWhileBusy](bool busy) {
        enableFileCommands();
        keyWhileBusy->setEnabled(busy);
        // After a batch the keys step through its records at once.
        if (!busy && recordBar_->isEnabled()) {
            recordBar_->setFocus(Qt::OtherFocusReason);
        }
    });
    connect(openCommand_.get(), &OpenCommand::batchStarting, this, &MainWindow::resetForBatch);
    connect(openCommand_.get(), &OpenCommand::statusChanged, this, &MainWindow::setStatusText);
    connect(openCommand_.get(), &OpenCommand::captureDecoded, this, &MainWindow::showFirstChannel);
    // A batch that read nothing gave no captureDecoded: the refresh shows its empty table.
    connect(openCommand_.get(), &OpenCommand::batchEnded, this,
            &MainWindow::refreshRecordNavigation);
    connect(openCommand_.get(), &OpenCommand::captureListChosen, recent_,
            &RecentCaptures::remember);
    connect(recent_, &RecentCaptures::listChosen, openCommand_.get(),
            [this](const std::vector<std::string>& list) {
                if (!listenCommand_->listening()) {
                    openCommand_->openFiles(list);
                }
            });
}

void MainWindow::connectListenCommand() {
    connect(listenCommand_.get(), &ListenCommand::listeningChanged, this,
            &MainWindow::enableFileCommands);
    // A live session starts like a batch whose first capture is still empty.
    connect(listenCommand_.get(), &ListenCommand::sessionStarting, this, [this] {
        resetForBatch();
        showFirstChannel();
        liveRecordsLeft_ = 0;
    });
    connect(listenCommand_.get(), &ListenCommand::statusChanged, this, &MainWindow::setStatusText);
    connect(listenCommand_.get(), &ListenCommand::recordsArrived, this,
            &MainWindow::followLiveRecords);
    connect(listenCommand_.get(), &ListenCommand::recordsArrived, this, [this] {
        if (history_) {
            history_->recordsAdded();
        }
    });
}

void MainWindow::enableFileCommands() {
    const bool idle = !openCommand_->busy() && !listenCommand_->listening();
    openAction_->setEnabled(idle);
    listenAction_->setEnabled(idle);
    stopListeningAction_->setEnabled(listenCommand_->listening());
    recent_->setBusy(!idle);
}

void MainWindow::startUp() {
    initChannels();
    applySettings();
    preparePictureBuffer();
    centreOnScreen();
}

void MainWindow::applySettings() {
    const Settings settings = loadSettings(programDirectory_, picturesLocation());
    state_.imagePath = settings.imagePath;
    pictureButton_->setVisible(settings.pictureButtonVisible);
    pictureAction_->setVisible(settings.pictureButtonVisible);
    state_.kissServer = settings.kissServer;
    state_.recordPath = settings.recordPath.empty() ? dataDirectory() : settings.recordPath;
    state_.archivePath = archiveFile(settings);
    state_.settings = settings;
}

void MainWindow::preparePictureBuffer() {
    // The client area widget renders itself into a picture of its own size on request
    // (QWidget::grab), so no buffer has to be kept and resized with the window.
    pictureArea_ = centralWidget();
}

QImage MainWindow::clientAreaPicture() const {
    return pictureArea_ != nullptr ? pictureArea_->grab().toImage() : QImage();
}

void MainWindow::centreOnScreen() {
    adjustSize();
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void MainWindow::initChannels() {
    state_.records.resetCount();
    channelPanel_->setSelectorCaptions();
}

void MainWindow::resetForBatch() {
    initChannels();
    channelPanel_->clearValues();
}

void MainWindow::showChannelChart(int index) {
    state_.selectedChannel = index;
    if (const QRadioButton* selector = channelPanel_->option1(index)) {
        chartFrame_->setTitle(chartCaption(selector->text(), channelAt(index)));
    }
    channelPanel_->markSelected(index);
    showRecord();
    drawChart(index);
}

void MainWindow::refreshRecordNavigation() {
    const int count = state_.records.recordCount();
    // The scroll bar cannot have its minimum 1 above a maximum of 0, so an empty table is
    // handled here and position 0 never reaches the record view.
    if (count <= 0) {
        showNoRecords();
        return;
    }
    {
        // Lowering the maximum moves the position into range; the refresh below covers that
        // move, so it is not reported as a change of its own.
        const QSignalBlocker quiet(recordBar_);
        recordBar_->setEnabled(true);
        recordBar_->setMaximum(count);
    }
    recordCounter_->setText(counterText(recordBar_->value(), recordBar_->maximum()));
    showRecord();
    chart_->markRecord(recordBar_->value());
}

void MainWindow::showRecord() {
    if (state_.records.recordCount() <= 0) {
        clearRecordView();
        return;
    }
    const TlmRecord& record = state_.records.entry(recordBar_->value());
    const QString separator = QString(QLatin1Char(decimalSeparator()));
    for (int i = 0; i <= kChannelCount; ++i) {
        channelPanel_->setValueText(
            i, valueText(channelAt(i).rule, record.value[static_cast<std::size_t>(i)], separator));
    }
    if (const auto label = satelliteLabel(record.path)) {
        satelliteLabel_->setText(*label);
    }
    rxTimeLabel_->setText(latin1(record.rxTime));
}

void MainWindow::drawChart(int channel) {
    chart_->draw(state_.records, channel,
                 barsCheck_->isChecked() ? ChartStyle::Bars : ChartStyle::Line);
    chart_->markRecord(recordBar_->value());
}

void MainWindow::toggleBars() {
    drawChart(state_.selectedChannel);
}

void MainWindow::showNoRecords() {
    {
        const QSignalBlocker quiet(recordBar_);
        recordBar_->setRange(1, 1);
        recordBar_->setEnabled(false);
    }
    recordCounter_->setText(counterText(0, 0));
    clearRecordView();
    chart_->clear();
}

void MainWindow::clearRecordView() {
    channelPanel_->clearValues();
    satelliteLabel_->clear();
    rxTimeLabel_->clear();
}

void MainWindow::showFirstChannel() {
    showChannelChart(kFirstChannel);
    if (QRadioButton* first = channelPanel_->option1(kFirstChannel); !first->isChecked()) {
        first->setChecked(true);
        showChannelChart(kFirstChannel);
    }
    refreshRecordNavigation();
}

void MainWindow::followLiveRecords() {
    const int count = state_.records.recordCount();
    const bool onLast = !recordBar_->isEnabled() || recordBar_->value() == recordBar_->maximum();
    // Records that left the full table since the last time moved the others down: the view
    // stays on the record the user chose, as long as it is in the table.
    const std::uint64_t left = state_.records.leftTable() - liveRecordsLeft_;
    liveRecordsLeft_ = state_.records.leftTable();
    if (count > 0 && onLast) {
        // The refresh below shows the move.
        const QSignalBlocker quiet(recordBar_);
        recordBar_->setMaximum(count);
        recordBar_->setValue(count);
    } else if (count > 0 && left > 0) {
        const QSignalBlocker quiet(recordBar_);
        const qint64 stays = static_cast<qint64>(recordBar_->value()) - static_cast<qint64>(left);
        recordBar_->setValue(stays < 1 ? 1 : static_cast<int>(stays));
    }
    refreshRecordNavigation();
    drawChart(state_.selectedChannel);
}

void MainWindow::setStatusText(const QString& text) {
    // The start of a text says what it is about (a path, a count): a text too long for the
    // line loses its middle, and the whole of it is the line's tool tip.
    statusLine_->setToolTip(text);
    statusLine_->setText(
        statusLine_->fontMetrics().elidedText(text, Qt::ElideMiddle, textRoom(*statusLine_)));
    statusLine_->setCursorPosition(0);
}

AboutWindow* MainWindow::openAboutWindow() const {
    return about_ && about_->isVisible() ? about_.get() : nullptr;
}

void MainWindow::showAbout() {
    if (openAboutWindow() == nullptr) {
        // A closed window is made anew, so that its load steps run again.
        about_ = std::make_unique<AboutWindow>(windowIcon());
        if (const QScreen* screen = this->screen()) {
            about_->move(screen->availableGeometry().center() - about_->rect().center());
        }
    }
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void MainWindow::showHistory() {
    if (!history_) {
        history_ = std::make_unique<HistoryWindow>(state_.archivePath, state_.settings.archiveOn);
    }
    history_->show();
    history_->raise();
    history_->activateWindow();
}

void MainWindow::exitProgram() {
    endProgram();
    close();
}

void MainWindow::endProgram() {
    openCommand_->stop();
    listenCommand_->stop();
    listenCommand_->stop();
    if (about_) {
        about_->close();
    }
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A batch or a live session that went on without a window could show nothing and keep the
    // program alive: closing the window then ends the program, as Exit does, after the
    // capture being read.
    if (openCommand_->busy() || listenCommand_->listening()) {
        endProgram();
    }
    if (history_) {
        history_->close();
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::openChosenCaptures() {
    if (!listenCommand_->listening()) {
        openCommand_->openChosen();
    }
}

void MainWindow::listenToTnc() {
    if (!openCommand_->busy()) {
        listenCommand_->listen();
    }
}

void MainWindow::stopListening() {
    listenCommand_->stop();
}

void MainWindow::openFiles(const QStringList& paths) {
    if (!listenCommand_->listening()) {
        openCommand_->openFiles(paths);
    }
}

void MainWindow::openFiles(std::vector<std::string> paths) {
    if (!listenCommand_->listening()) {
        openCommand_->openFiles(std::move(paths));
    }
}

bool MainWindow::nothingToExport() {
    if (state_.exportSource.empty() && !state_.currentFile.empty()) {
        setStatusText(nothingReadText());
        return true;
    }
    return false;
}

void MainWindow::writeCsv() {
    if (nothingToExport()) {
        return;
    }
    setStatusText(csvStatusText(
        exportCsv(state_.exportSource, state_.records, decimalSeparator(), state_.captureList),
        state_.records.recordCount(), state_.records.notStored() + state_.records.leftTable()));
}

void MainWindow::writeTlmReport() {
    if (nothingToExport()) {
        return;
    }
    ReportValueTexts texts;
    for (int c = 1; c <= kReportChannels; ++c) {
        // The boxes hold ASCII texts (numbers, mode names, ON/OFF); the report is 8-bit text.
        texts[static_cast<std::size_t>(c - 1)] =
            channelPanel_->text1(c)->text().toLatin1().toStdString();
    }
    setStatusText(
        localText(exportTlmReport(state_.exportSource, texts, state_.captureList).statusText()));
}

void MainWindow::savePicture() {
    // One picture at a time: a click while the converter of the last one runs is not taken.
    if (pictureRunning_ || nothingToExport()) {
        return;
    }
    const QScopedValueRollback running(pictureRunning_, true);
    // The button comes back as the settings left it: hidden by them, it cannot have been
    // clicked, but the command can still be run directly.
    const bool buttonShown = !pictureButton_->isHidden();
    barsCheck_->hide();
    pictureButton_->hide();
    // Lets the window redraw itself without the two controls (and a command chosen in this
    // moment run) before the copy is taken.
    QCoreApplication::processEvents();
    const OutputResult saved =
        tarn::savePicture(clientAreaPicture(), state_.imagePath, state_.exportSource);
    setStatusText(localText(saved.statusText(kSavedText)));
    barsCheck_->show();
    pictureButton_->setVisible(buttonShown);
    if (saved.outcome != OutputResult::Outcome::Written) {
        return;
    }
    std::optional<ConverterRun> converter = ConverterRun::start(saved.fileName, programDirectory_);
    if (!converter) {
        dialogs_.showError(this, u"nconvert.exe not found"_s);
        return;
    }
    waitForConverter(*converter);
    setStatusText(localText(converter->statusText()));
}

void MainWindow::waitForConverter(ConverterRun& converter) {
    // The window goes on taking events while it waits, a while at most.
    QEventLoop waiting;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    connect(&poll, &QTimer::timeout, &waiting, [&] {
        if (converter.finished() ||
            waited.elapsed() >= std::chrono::milliseconds(kConverterPatience).count()) {
            waiting.quit();
        }
    });
    poll.start(10);
    if (!converter.finished()) {
        waiting.exec();
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!openCommand_->busy() && !listenCommand_->listening() &&
        !droppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (!listenCommand_->listening() && openCommand_->openFiles(droppedFiles(event->mimeData()))) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

}  // namespace tarn
