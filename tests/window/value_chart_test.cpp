// The value chart on its own: label spacing, labels, values and the empty chart.

#include <QFontMetrics>
#include <QTest>

#include "window/value_chart.h"

using namespace Qt::StringLiterals;

namespace {

// `count` records; record r has the value r / 2 in channel 3 and the given reception time.
void fill(tarn::RecordTable& table, int count, const std::string& rxTime = "2018-08-12 10:11:12") {
    table.resetCount();
    for (int r = 1; r <= count; ++r) {
        tarn::TlmRecord record;
        record.value[3] = r / 2.0;
        record.rxTime = rxTime;
        table.addRecord(record);
    }
}

}  // namespace

class ValueChartTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        table_ = std::make_unique<tarn::RecordTable>();
        chart_ = std::make_unique<tarn::ValueChart>(nullptr);
        chart_->resize(657, 249);
        chart_->show();
    }
    void cleanup() { chart_.reset(); }

    void fixedSpacing_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("step");
        QTest::newRow("41") << 41 << 1;
        QTest::newRow("59") << 59 << 1;
        QTest::newRow("60: 1.5 goes to 2") << 60 << 2;
        QTest::newRow("100: 2.5 goes to 2") << 100 << 2;
        QTest::newRow("101") << 101 << 3;
        QTest::newRow("140: 3.5 goes to 4") << 140 << 4;
        QTest::newRow("980: 24.5 goes to 24") << 980 << 24;
        QTest::newRow("981") << 981 << 25;
        QTest::newRow("1000") << 1000 << 25;
    }
    void fixedSpacing() {
        QFETCH(int, rows);
        QFETCH(int, step);
        QCOMPARE(tarn::fixedLabelStep(rows), step);
        fill(*table_, rows);
        chart_->draw(*table_, 3, tarn::ChartStyle::Bars);
        QCOMPARE(chart_->labelStep(), step);
        // One label and one tick on rows 1, 1 + k, 1 + 2k ...
        const QList<double> positions = chart_->categoryLabels().keys();
        QCOMPARE(positions.size(), (rows + step - 1) / step);
        for (qsizetype i = 0; i < positions.size(); ++i) {
            QCOMPARE(positions[i], 1.0 + static_cast<double>(i * step));
        }
        chart_->replot();
        QCOMPARE(chart_->xAxis->tickVector().size(), positions.size());
    }

    void automaticSpacingNeverOverlaps_data() {
        QTest::addColumn<int>("rows");
        for (const int rows : {1, 2, 10, 25, 40}) {
            QTest::addRow("%d", rows) << rows;
        }
    }
    void automaticSpacingNeverOverlaps() {
        QFETCH(int, rows);
        QCOMPARE(tarn::fixedLabelStep(rows), 0);
        fill(*table_, rows);
        chart_->draw(*table_, 3, tarn::ChartStyle::Line);
        QVERIFY(!chart_->labelsUpright());
        const QFontMetrics metrics(chart_->xAxis->tickLabelFont());
        const QMap<double, QString>& labels = chart_->categoryLabels();
        QVERIFY(!labels.isEmpty());
        QCOMPARE(labels.firstKey(), 1.0);
        double previousRight = -1e9;
        for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
            const double centre = chart_->xAxis->coordToPixel(it.key());
            const double half = metrics.horizontalAdvance(it.value()) / 2.0;
            QVERIFY2(centre - half > previousRight, qPrintable(it.value()));
            previousRight = centre + half;
        }
    }

    void labelIsTheTimeOfDay_data() {
        QTest::addColumn<QByteArray>("rxTime");
        QTest::addColumn<QString>("label");
        QTest::newRow("date and time") << QByteArray("2018-08-12 10:11:12") << u"10:11:12"_s;
        QTest::newRow("day first") << QByteArray("12.08.2018 23:59:58") << u"23:59:58"_s;
        QTest::newRow("short") << QByteArray("2018-08-12 10:1") << u"10:1"_s;
        QTest::newRow("eleven characters") << QByteArray("2018-08-12 ") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void labelIsTheTimeOfDay() {
        QFETCH(QByteArray, rxTime);
        QFETCH(QString, label);
        fill(*table_, 1, rxTime.toStdString());
        chart_->draw(*table_, 3, tarn::ChartStyle::Bars);
        QCOMPARE(chart_->categoryLabels().value(1.0, u"(none)"_s), label);
    }

    void oneCategoryPerRecordInTableOrder() {
        table_->resetCount();
        for (int r = 1; r <= 7; ++r) {
            tarn::TlmRecord record;
            record.value[3] = r == 4 ? -64 : r / 2.0;
            table_->addRecord(record);
        }
        chart_->draw(*table_, 3, tarn::ChartStyle::Line);
        const auto data = chart_->line()->data();
        QCOMPARE(data->size(), 7);
        for (int r = 1; r <= 7; ++r) {
            QCOMPARE(data->at(r - 1)->key, double(r));
            QCOMPARE(data->at(r - 1)->value, table_->entry(r).value[3]);
        }
        QVERIFY(chart_->yAxis->range().contains(-64));
        QVERIFY(chart_->yAxis->range().contains(3.5));
    }

    void manyLabelsStandUpright() {
        fill(*table_, 1000);
        chart_->draw(*table_, 3, tarn::ChartStyle::Bars);
        QVERIFY(chart_->labelsUpright());
        QCOMPARE(chart_->xAxis->tickLabelRotation(), -90.0);
        fill(*table_, 12);
        chart_->draw(*table_, 3, tarn::ChartStyle::Bars);
        QVERIFY(!chart_->labelsUpright());
        QCOMPARE(chart_->xAxis->tickLabelRotation(), 0.0);
    }

    void zeroRows() {
        fill(*table_, 5);
        chart_->draw(*table_, 3, tarn::ChartStyle::Bars);
        fill(*table_, 0);
        chart_->draw(*table_, 3, tarn::ChartStyle::Bars);
        QCOMPARE(chart_->rowCount(), 0);
        QVERIFY(chart_->bars()->data()->isEmpty());
        QVERIFY(chart_->categoryLabels().isEmpty());
    }

private:
    std::unique_ptr<tarn::RecordTable> table_;
    std::unique_ptr<tarn::ValueChart> chart_;
};

QTEST_MAIN(ValueChartTest)
#include "value_chart_test.moc"
