// The history window on an archive built in the test: zoom and Fit, channels and their axes,
// the statistics and the tracer of known records, Save CSV, a record arriving while the window
// is open, and what the plot area says when there is nothing to draw.

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <fstream>
#include <sstream>

#include "archive/archive_commands.h"
#include "export/record_formats.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/archive/history_points.h"
#include "window/history_plot.h"
#include "window/history_window.h"
#include "window/window_texts.h"

using namespace Qt::StringLiterals;
using tarn::Satellite;
using tarn::archive::testing::HistoryPoint;

namespace {

// 2026-03-14 09:12:05 UTC
constexpr qint64 kStart = 1773479525000;
// Record times are Unix times in milliseconds, so offsets from kStart are multiples of this.
constexpr qint64 kMinute = 60'000;

// Channel 11 ("OBC Resets") is byte 2 of slot 2 as it is; channel 5 ("OBC Temp", C) byte 0
// of slot 1 less 64.
tarn::SubframeGroups groups(int resets, int temperature) {
    // The other bytes come from the shared helper; only the two that the tests read as channel
    // values are set here.
    tarn::SubframeGroups g = tarn::archive::testing::groupsOf(resets);
    g[2][2] = static_cast<std::uint8_t>(resets);
    // A temperature of 20 is stored as 84 and read back as 84 - 64 = 20. The byte holds
    // temperatures from -64 to 191; others would wrap in the cast.
    g[1][0] = static_cast<std::uint8_t>(temperature + 64);
    return g;
}

// A pass of A of five records a minute apart, and one of B an hour later.
std::vector<HistoryPoint> pass() {
    // The expected texts depend on these numbers. The resets of A are 3, 9, 5, 9, 4: the maximum
    // occurs twice, so the statistics have to pick one of the two times, and the sum is 30. The
    // records of B lie an hour later, outside the range that openWindow sets.
    return {
        {Satellite::A, kStart, groups(3, 20)},
        {Satellite::A, kStart + kMinute, groups(9, 22)},
        {Satellite::A, kStart + 2 * kMinute, groups(5, 21)},
        {Satellite::A, kStart + 3 * kMinute, groups(9, 25)},
        {Satellite::A, kStart + 4 * kMinute, groups(4, 19)},
        {Satellite::B, kStart + 60 * kMinute, groups(7, 30)},
        {Satellite::B, kStart + 61 * kMinute, groups(8, 31)},
    };
}

int pointCount(const QCPGraph* graph) {
    int count = 0;
    for (const QCPGraphData& point : *graph->data()) {
        // QCustomPlot breaks a graph's line at a NaN value, so such points are gaps and not
        // records.
        count += std::isnan(point.value) ? 0 : 1;
    }
    return count;
}

}  // namespace

// Qt Test calls initTestCase once and init before each test, so a test starts with empty settings
// and a new archive file holding the records of pass(). Most tests then take a window from
// openWindow, change its range, channels or satellites, and read the result from the window's
// texts or from the plot. Results that may come only after events have been processed are awaited
// with QTRY_COMPARE.
class HistoryWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The user's own settings stay untouched.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        // The path applies only to QSettings objects created afterwards, so it is set before any
        // test builds a window.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir_.path());
    }

    void init() {
        // A window's choices outlive it in the settings; without clearing them, one test's
        // channels and range would carry over into the next.
        QSettings().clear();
        // Replacing the pointer destroys the previous temporary directory, and with it the archive
        // of the test before.
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = dir_->filePath(u"archive.sqlite"_s).toStdString();
        tarn::archive::Archive archive(path_);
        const std::vector<HistoryPoint> points = pass();
        tarn::archive::testing::addPoints(archive, points);
    }

    // A window on the archive with channel 11 of TARN-6A over the first pass.
    std::unique_ptr<tarn::HistoryWindow> openWindow() {
        // Qt Test runs only slots that return void, so this helper is not taken for a test
        // although it stands among them.
        auto window = std::make_unique<tarn::HistoryWindow>(path_, true);
        window->show();
        window->setSatellites(tarn::HistorySatellites::A);
        // Channel 1 is hidden explicitly so that 11 is the only channel shown; the graph counts in
        // the tests start from that.
        window->setChannelShown(1, false);
        window->setChannelShown(11, true);
        // From 09:07:05 to 09:21:05: all five records of A, at minutes 0 to 4, and none of B.
        window->setRange({kStart - 5 * kMinute, kStart + 9 * kMinute});
        return window;
    }

    void wheelZoomsTimeAndFitRestores() {
        const auto window = openWindow();
        tarn::HistoryPlot* plot = window->plot();
        const auto fitted = plot->visibleMillis();
        QCOMPARE(fitted, std::make_pair(kStart - 5 * kMinute, kStart + 9 * kMinute));
        const QCPRange values = plot->valueAxisOf(11)->range();
        const QPointF centre = plot->axisRect()->rect().center();
        struct Case {
            Qt::KeyboardModifiers modifiers;
            bool timeChanges;
        } const cases[] = {{Qt::NoModifier, true}, {Qt::ControlModifier, false}};
        for (const Case& c : cases) {
            // Each case starts from the fitted view, so the zoom of the case before cannot pass
            // for its own.
            window->fit();
            // An angle delta of 120 is one notch of an ordinary wheel, turned away from the user.
            QWheelEvent wheel(centre, plot->mapToGlobal(centre), QPoint(), QPoint(0, 120),
                              Qt::NoButton, c.modifiers, Qt::NoScrollPhase, false);
            QApplication::sendEvent(plot, &wheel);
            const auto zoomed = plot->visibleMillis();
            // Each case checks both axes: the plain wheel changes the time and leaves the values,
            // with Control it is the other way round.
            QCOMPARE(zoomed != fitted, c.timeChanges);
            QCOMPARE(plot->valueAxisOf(11)->range() != values, !c.timeChanges);
            if (c.timeChanges) {
                QVERIFY(zoomed.second - zoomed.first < fitted.second - fitted.first);
            }
        }
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // After the Control case the values are still zoomed while the time is as fitted, so it is
        // the value range that shows Home restoring the view.
        QTest::keyClick(plot, Qt::Key_Home);
        QCOMPARE(plot->visibleMillis(), fitted);
        QCOMPARE(plot->valueAxisOf(11)->range(), values);
    }

    void channelsAddGraphsAndAxes() {
        const auto window = openWindow();
        tarn::HistoryPlot* plot = window->plot();
        window->setSatellites(tarn::HistorySatellites::Both);
        // There is one graph for each channel and satellite: one channel and two satellites make
        // 2.
        QCOMPARE(plot->graphCount(), 2);
        struct Case {
            int channel;
            int graphs;
            // The channel whose axis it shares; 0: an axis of its own.
            int sharesWith;
        } const cases[] = {
            {5, 4, 0},    // OBC Temp (C) beside the resets
            {6, 6, 5},    // RF PA Temp (C): the same unit, the same axis
            {21, 8, 11},  // ADC SW WD Resets, a count like the resets
        };
        // The cases build on each other and their order matters: channel 6 can share the axis of 5
        // only because 5 is already shown, and each adds two graphs to the count.
        for (const Case& c : cases) {
            QVERIFY(window->setChannelShown(c.channel, true));
            QCOMPARE(plot->graphCount(), c.graphs);
            QCPAxis* axis = plot->valueAxisOf(c.channel);
            QVERIFY(axis != nullptr && axis->visible());
            if (c.sharesWith != 0) {
                QCOMPARE(axis, plot->valueAxisOf(c.sharesWith));
            } else {
                QVERIFY(axis != plot->valueAxisOf(11));
                QCOMPARE(axis->axisType(), QCPAxis::atRight);
            }
        }
        QCOMPARE(plot->legend->itemCount(), 8);
        // A fifth channel is refused.
        QVERIFY(!window->setChannelShown(1, true));
        // The channels are kept in the order in which they were shown, not by number, and the
        // refused one leaves no trace.
        QCOMPARE(window->choice().channels, (std::vector<int>{11, 5, 6, 21}));
    }

    void statisticsOfTheView() {
        const auto window = openWindow();
        // The mean is (3 + 9 + 5 + 9 + 4) / 5 = 6.00. The value 9 occurs at 09:13:05 and 09:15:05;
        // the earlier time is the one told.
        QTRY_COMPARE(window->statisticsText(),
                     u"OBC Resets ( )  TARN-6A: 5 records, min 3 at 2026-03-14 09:12:05, max 9 "
                     "at 2026-03-14 09:13:05, mean 6.00"_s);
        // The view without the first record.
        window->setRange({kStart + 1, kStart + 10 * kMinute});
        // Starting 1 ms after the first record drops its 3. The minimum is now the 4 of the last
        // record, and the mean is (9 + 5 + 9 + 4) / 4 = 6.75.
        QTRY_COMPARE(window->statisticsText(),
                     u"OBC Resets ( )  TARN-6A: 4 records, min 4 at 2026-03-14 09:16:05, max 9 "
                     "at 2026-03-14 09:13:05, mean 6.75"_s);
    }

    void tracerTellsTheNearestRecord() {
        const auto window = openWindow();
        tarn::HistoryPlot* plot = window->plot();
        // Pixel positions depend on the plot's layout, which a replot brings up to date;
        // coordToPixel is used only after it.
        plot->replot();
        // The time axis counts seconds, the records milliseconds. The point lies 3 pixels right of
        // the second record and 2 above it, so the nearest record has to be searched for and not
        // hit exactly.
        const QPointF at(plot->xAxis->coordToPixel((kStart + kMinute) / 1000.0) + 3,
                         plot->valueAxisOf(11)->coordToPixel(9) - 2);
        QCOMPARE(plot->traceAt(at), u"2026-03-14 09:13:05.000 UTC  TARN-6A  OBC Resets 9"_s);
        QCOMPARE(window->findChild<QLabel*>(u"historyTracer"_s)->text(), plot->tracerText());
        // Far from every record: nothing.
        QCOMPARE(plot->traceAt(QPointF(plot->axisRect()->left() + 2, plot->axisRect()->top() + 2)),
                 QString());
    }

    void saveCsvWritesTheRecordsInView() {
        const auto window = openWindow();
        // Records 2 to 4 of A.
        window->setRange({kStart + 1, kStart + 3 * kMinute + 1});
        const QString file = dir_->filePath(u"view.csv"_s);
        QCOMPARE(window->saveCsv(file), file + u" has been written"_s);
        // Opened as binary, so that line ends are compared as they were written.
        std::ifstream in(file.toStdString(), std::ios::binary);
        std::ostringstream read;
        read << in.rdbuf();
        const std::string bytes = read.str();
        tarn::archive::Archive archive(path_);
        // The expected bytes come from an export straight from the archive, with the same range,
        // satellite and decimal separator as the window's.
        QCOMPARE(bytes,
                 tarn::archive::testing::exported(archive, {kStart + 1, kStart + 3 * kMinute + 1},
                                                  Satellite::A, tarn::decimalSeparator()));
        // The range begins 1 ms after the first record and ends 1 ms after the fourth, so it holds
        // the three at minutes 1, 2 and 3; one further line makes four line ends.
        QCOMPARE(std::count(bytes.begin(), bytes.end(), '\n'), 4);
    }

    void aRecordArrivingIsShownAndFollowed() {
        const auto window = openWindow();
        tarn::HistoryPlot* plot = window->plot();
        // The right edge on the newest record of A.
        window->setRange({kStart - 5 * kMinute, kStart + 4 * kMinute + 1});
        QCOMPARE(pointCount(plot->graph(0)), 5);
        {
            // The writer is a second connection to the same file, and it is gone before the window
            // is told of the new record.
            tarn::archive::Archive writer(path_);
            const HistoryPoint later[] = {{Satellite::A, kStart + 5 * kMinute, groups(6, 20)}};
            tarn::archive::testing::addPoints(writer, later, "live");
        }
        window->recordsAdded();
        QTRY_COMPARE(pointCount(plot->graph(0)), 6);
        // The new record lies at minute 5, beyond the old right edge at minute 4 and 1 ms, so the
        // view must have moved to include it.
        QVERIFY(plot->visibleMillis().second > kStart + 5 * kMinute);
    }

    void theEmptyStatesSaySo() {
        struct Case {
            const char* name;
            bool on;
            bool missing;
            tarn::archive::TimeRange range;
            QString says;
        } const cases[] = {
            {"off", false, false, {}, u"ARCHIVE=NO"_s},
            {"no file", true, true, {}, u"There is no archive yet at "_s},
            {"an empty range",
             true,
             false,
             {kStart - 60 * kMinute, kStart - 30 * kMinute},
             u"No record between 2026-03-14 08:12 and 2026-03-14 08:42 UTC."_s},
            {"one satellite without values",
             true,
             false,
             {kStart, kStart + 10 * kMinute},
             u"No values of TARN-6B between 2026-03-14 09:12 and 2026-03-14 09:22 UTC."_s},
            {"records of both in view", true, false, {kStart, kStart + 62 * kMinute}, QString()},
        };
        // B has its records at minutes 60 and 61, so the range of ten minutes finds only A and the
        // message names TARN-6B, while the one of 62 minutes covers both and leaves the message
        // empty.
        for (const Case& c : cases) {
            const std::string path =
                c.missing ? dir_->filePath(u"none.sqlite"_s).toStdString() : path_;
            tarn::HistoryWindow window(path, c.on);
            window.setChannelShown(1, false);
            window.setChannelShown(11, true);
            window.setSatellites(tarn::HistorySatellites::Both);
            // A case with an empty range leaves the window the range it chose itself.
            if (c.range.to > c.range.from) {
                window.setRange(c.range);
            }
            const QString message = window.plot()->message();
            // An expected text that is empty demands no message at all; otherwise a part is
            // enough, since the message may go on, for instance with a path.
            QVERIFY2(c.says.isEmpty() ? message.isEmpty() : message.contains(c.says),
                     qPrintable(QString::fromLatin1(c.name) + u": "_s + message));
        }
        // Looking at a missing archive must not create one.
        QVERIFY(!QFile::exists(dir_->filePath(u"none.sqlite"_s)));
    }

    void choicesAreRemembered() {
        {
            const auto window = openWindow();
            window->setStyle(tarn::HistoryStyle::PointsAndLines);
            // The first window is closed and destroyed before the second is built, so what the
            // second knows can come only from the settings.
            window->close();
        }
        tarn::HistoryWindow again(path_, true);
        QCOMPARE(again.choice().channels, std::vector<int>{11});
        QCOMPARE(again.choice().satellites, tarn::HistorySatellites::A);
        QCOMPARE(again.choice().style, tarn::HistoryStyle::PointsAndLines);
        QCOMPARE(again.range().from, kStart - 5 * kMinute);
        QCOMPARE(again.windowTitle(), u"TARN-6 Telemetry History"_s);
    }

private:
    // Lives as long as the test object, since every QSettings of the run writes here; dir_ is
    // replaced for each test.
    QTemporaryDir settingsDir_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::string path_;
};

QTEST_MAIN(HistoryWindowTest)
#include "history_window_test.moc"
