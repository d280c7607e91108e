// The main window as it is drawn: the window's grey in every panel whatever the style and the
// desktop's palette, the frames and the chart caption on their pixels, texts that fit their
// controls, and value boxes read from their first character.

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTest>

#include <cmath>
#include <memory>
#include <utility>

#include "decoding/channel_table.h"
#include "tests/window/window_fixture.h"
#include "window/text_fit.h"

using namespace Qt::StringLiterals;
using tarn::testing_support::WindowFixture;

namespace {

const QColor kGrey(240, 240, 240);

// The client area as drawn on the screen.
QImage clientPicture(const WindowFixture& f) {
    return f.window->centralWidget()->grab().toImage();
}

// The smallest rectangle holding the dark pixels (the ink of a text) of `picture` within
// `area`; empty when there are none.
QRect ink(const QImage& picture, const QRect& area) {
    QRect found;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(picture.pixel(x, y)) < 128) {
                found |= QRect(x, y, 1, 1);
            }
        }
    }
    return found;
}

// The first pixel from `from` on, one step of `step` at a time, that is not the window's grey;
// -1 on neither axis when there is none before the picture's edge.
QPoint firstNotGrey(const QImage& picture, QPoint from, QPoint step) {
    for (QPoint p = from; picture.rect().contains(p); p += step) {
        if (picture.pixelColor(p) != kGrey) {
            return p;
        }
    }
    return {-1, -1};
}

// Middle of `widget` in the coordinates of the window's client area.
QPoint centreInClient(const WindowFixture& f, const QWidget* widget) {
    return widget->mapTo(f.window->centralWidget(), widget->rect().center());
}

// A desktop palette of the dark kind: light text on dark grounds.
QPalette darkPalette() {
    QPalette dark(QColor(53, 53, 53));
    dark.setColor(QPalette::Window, QColor(40, 40, 44));
    dark.setColor(QPalette::Base, QColor(25, 25, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    return dark;
}

}  // namespace

class WindowLookTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QLocale::setDefault(QLocale::c());
        style_ = QApplication::style()->name();
        palette_ = QApplication::palette();
    }
    void cleanup() {
        QApplication::setStyle(QStyleFactory::create(style_));
        QApplication::setPalette(palette_);
    }

    void panelsAreTheWindowsGrey_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("darkPalette");  // 0 none, 1 before the window is made, 2 after
        for (const QString& style : QStyleFactory::keys()) {
            const QByteArray name = style.toUtf8();
            QTest::newRow((name + ", own palette").constData()) << style << 0;
            QTest::newRow((name + ", dark desktop palette").constData()) << style << 1;
            QTest::newRow((name + ", palette changed while open").constData()) << style << 2;
        }
    }
    void panelsAreTheWindowsGrey() {
        QFETCH(QString, style);
        QFETCH(int, darkPalette);
        QApplication::setStyle(QStyleFactory::create(style));
        if (darkPalette == 1) {
            QApplication::setPalette(::darkPalette());
        }
        WindowFixture f;
        if (darkPalette == 2) {
            QApplication::setPalette(::darkPalette());
        }
        QCoreApplication::processEvents();
        const QImage picture = clientPicture(f);

        struct Sample {
            const char* where;
            QPoint at;  // in the client area
        };
        const Sample samples[] = {
            {"window, above Frame2", {300, 3}},
            {"Frame2, above the first row", {300, 12}},
            {"Frame2, an empty cell (row 8, column 1)", {40, 140}},
            {"Frame2, right of the last column", {676, 100}},
            {"Frame1, left of the chart", {12, 350}},
            {"Frame1, below the chart", {300, 484}},
            {"Frame1, caption line", {400, 224}},
            {"chart, above its plot", {300, 234}},
            {"window, below Frame1", {300, 492}},
            {"Text1(5) before a selection", centreInClient(f, f.text1(5))},
            {"Text1(14) before a selection", centreInClient(f, f.text1(14))},
            {"Text4, empty", centreInClient(f, f.control<QWidget>(u"Text4"_s))},
            {"Text2, empty", centreInClient(f, f.control<QWidget>(u"Text2"_s))},
            {"Check1, right of its B",
             f.check1()->mapTo(f.window->centralWidget(), f.check1()->rect().topRight())},
        };
        for (const Sample& sample : samples) {
            QVERIFY2(picture.pixelColor(sample.at) == kGrey,
                     qPrintable(u"%1 at (%2, %3): %4"_s.arg(QString::fromLatin1(sample.where))
                                    .arg(sample.at.x())
                                    .arg(sample.at.y())
                                    .arg(picture.pixelColor(sample.at).name())));
        }
        // The texts stay dark on the grey.
        for (const QString& name : {u"Label5"_s, u"Option1(13)"_s}) {
            const QImage text = f.control<QWidget>(name)->grab().toImage();
            QVERIFY2(!ink(text, text.rect()).isEmpty(), qPrintable(name));
        }
    }

    // A dark desktop theme gives palettes of its own to some classes (a GTK theme to check
    // boxes and menu bars) and may bring a style with wider frames: the window keeps its own
    // palette for every control and draws them all with Fusion, whatever the desktop's style.
    void aDesktopThemeLeavesTheLookAlone_data() {
        QTest::addColumn<QString>("style");
        for (const QString& style : QStyleFactory::keys()) {
            QTest::newRow(style.toUtf8().constData()) << style;
        }
    }
    void aDesktopThemeLeavesTheLookAlone() {
        QFETCH(QString, style);
        QApplication::setStyle(QStyleFactory::create(style));
        QApplication::setPalette(::darkPalette());
        for (const char* widgetClass : {"QCheckBox", "QMenuBar", "QMenu", "QScrollBar"}) {
            QApplication::setPalette(::darkPalette(), widgetClass);
        }
        WindowFixture f;
        QCoreApplication::processEvents();
        for (const QString& name :
             {u"Text1(5)"_s, u"Option1(5)"_s, u"HScroll1"_s, u"Command1"_s, u"Text4"_s}) {
            QCOMPARE(f.control<QWidget>(name)->style()->name().toLower(), u"fusion"_s);
        }
        // The "B" right of the check box is dark on the grey.
        const QImage check = f.check1()->grab().toImage();
        QVERIFY(
            !ink(check, QRect(check.width() / 2, 0, check.width() / 2, check.height())).isEmpty());
        // The menu bar and its menus are on the grey, with dark titles.
        const QImage bar = f.window->menuBar()->grab().toImage();
        QCOMPARE(bar.pixelColor(bar.width() - 3, bar.height() / 2), kGrey);
        QVERIFY(!ink(bar, QRect(0, 0, 40, bar.height())).isEmpty());
        const auto* menu = f.window->findChild<QMenu*>(u"MnuFile"_s);
        QCOMPARE(menu->palette().color(QPalette::Window), kGrey);
        QCOMPARE(menu->palette().color(QPalette::WindowText), QColor(Qt::black));
    }

    void framesAndCaptionOnTheirPixels_data() {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<int>("channel");    // selected before the picture; -1: none
        QTest::addColumn<QPoint>("corner");  // top left of the border, from the layout (twips / 15)
        QTest::newRow("Frame2") << u"Frame2"_s << -1 << QPoint(120 / 15, 120 / 15);
        QTest::newRow("Frame1 without a caption") << u"Frame1"_s << -1 << QPoint(8, 3240 / 15);
        QTest::newRow("Frame1, caption with a unit") << u"Frame1"_s << 2 << QPoint(8, 216);
        QTest::newRow("Frame1, the longest caption") << u"Frame1"_s << 21 << QPoint(8, 216);
        QTest::newRow("Frame1, caption without a unit") << u"Frame1"_s << 15 << QPoint(8, 216);
    }
    void framesAndCaptionOnTheirPixels() {
        QFETCH(QString, frame);
        QFETCH(int, channel);
        QFETCH(QPoint, corner);
        WindowFixture f;
        f.fillRecords(3);
        if (channel >= 0) {
            f.window->showChannelChart(channel);
        }
        const QImage picture = clientPicture(f);
        const QWidget* panel = f.control<QWidget>(frame);
        // The top border found right of any caption, in the gap between Label7 and Label5
        // that nothing is drawn into, the left one below any caption.
        const QPoint above(485, corner.y() - 5);
        const QPoint low(corner.x() - 6, corner.y() + 100);
        QCOMPARE(firstNotGrey(picture, above, {0, 1}), QPoint(above.x(), corner.y()));
        QCOMPARE(firstNotGrey(picture, low, {1, 0}), QPoint(corner.x(), low.y()));

        if (frame == u"Frame1"_s) {
            // The caption lies inside the frame, between its top border and the chart, which
            // begins 240 twips below the frame's top.
            const int chartTop = corner.y() + 240 / 15;
            QCOMPARE(f.chart().mapTo(f.window->centralWidget(), QPoint(0, 0)).y(), chartTop);
            const QRect band(corner.x() + 2, corner.y() + 2, panel->width() - 4,
                             chartTop - corner.y() - 2);
            const QRect caption = ink(picture, band);
            if (channel < 0) {
                QVERIFY(caption.isEmpty());
                return;
            }
            QVERIFY(!caption.isEmpty());
            QVERIFY2(caption.top() > corner.y() + 1 && caption.bottom() < chartTop,
                     qPrintable(u"caption rows %1..%2"_s.arg(caption.top()).arg(caption.bottom())));
            // The first letter's own bearing aside.
            QVERIFY2(caption.left() == corner.x() + 8 || caption.left() == corner.x() + 9,
                     qPrintable(u"caption from column %1"_s.arg(caption.left())));
            // All of it: as wide as the text in the panel's font, to a pixel of bearing.
            const QString text = f.frame1Caption();
            const int width = QFontMetrics(panel->font()).horizontalAdvance(text);
            QVERIFY2(qAbs(caption.width() - width) <= 2,
                     qPrintable(u"%1: %2 pixels of ink, %3 of text"_s.arg(text)
                                    .arg(caption.width())
                                    .arg(width)));
        }
    }

    void selectorCaptionsFit_data() {
        QTest::addColumn<int>("channel");
        for (int i = 1; i <= tarn::kChannelCount; ++i) {
            const auto caption = tarn::channelAt(i).caption;
            QTest::newRow(std::string(caption).c_str()) << i;
        }
    }
    void selectorCaptionsFit() {
        QFETCH(int, channel);
        WindowFixture f;
        const QRadioButton* option = f.option1(channel);
        QStyleOptionButton layout;
        layout.initFrom(option);
        layout.text = option->text();
        const QRect room =
            option->style()->subElementRect(QStyle::SE_RadioButtonContents, &layout, option);
        QVERIFY(option->rect().contains(room));
        const int width = QFontMetrics(option->font()).horizontalAdvance(option->text());
        QVERIFY2(width <= room.width(),
                 qPrintable(u"%1 pixels in %2"_s.arg(width).arg(room.width())));
        // In the panel's own face and size, only narrowed if at all.
        QCOMPARE(option->font().pixelSize(), f.panel()->font().pixelSize());
        QVERIFY(option->font().stretch() == 0 || option->font().stretch() >= 85);
    }

    void counterShowsItsWholeText_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("counter");
        QTest::newRow("#1000 / 1000") << 1000 << 1000 << u"#1000 / 1000"_s;
        QTest::newRow("#999 / 1000") << 1000 << 999 << u"#999 / 1000"_s;
        QTest::newRow("#5 / 12") << 12 << 5 << u"#5 / 12"_s;
    }
    void counterShowsItsWholeText() {
        QFETCH(int, records);
        QFETCH(int, position);
        QFETCH(QString, counter);
        WindowFixture f;
        f.fillRecords(records);
        f.window->showFirstChannel();
        f.scrollTo(position);
        QCOMPARE(f.counter(), counter);
        auto* box = f.control<QLineEdit>(u"Text2"_s);
        const QImage picture = box->grab().toImage();
        const QRect text = ink(picture, picture.rect());
        // Nothing cut at either side: the box keeps two clear pixels left of its text, and the
        // text stands at its right.
        QVERIFY2(text.left() >= 2, qPrintable(u"ink from column %1"_s.arg(text.left())));
        QVERIFY(text.right() < picture.width() - 1);
        QVERIFY(text.left() > picture.width() / 3 || counter.size() > 10);
        // One cut of the face for every counter.
        const QFont font = box->font();
        f.scrollTo(1);
        QCOMPARE(box->font(), font);
    }

    void valueBoxesShowTheirFirstCharacter_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<double>("value");
        QTest::newRow("curr OP Mode, mode 5, wider than its box") << 14 << 5.0;
        QTest::newRow("PowerOn OP Mode, mode 5, wider than its box") << 15 << 5.0;
        QTest::newRow("curr OP Mode, mode 1") << 14 << 1.0;
        QTest::newRow("OBC Temp, negative") << 5 << -64.0;
    }
    void valueBoxesShowTheirFirstCharacter() {
        QFETCH(int, channel);
        QFETCH(double, value);
        WindowFixture f;
        // Another long text first, shown from its start too.
        tarn::TlmRecord first = WindowFixture::record(1);
        first.value[static_cast<std::size_t>(channel)] = 3;
        tarn::TlmRecord second = WindowFixture::record(2);
        second.value[static_cast<std::size_t>(channel)] = value;
        f.state->records.resetCount();
        f.state->records.addRecord(first);
        f.state->records.addRecord(second);
        f.window->showFirstChannel();
        f.scrollTo(2);
        QLineEdit* box = f.text1(channel);
        const QString text = box->text();
        QVERIFY(!text.isEmpty());
        QVERIFY2(QFontMetrics(box->font()).horizontalAdvance(text) <= tarn::textRoom(*box),
                 "the whole text fits its box");

        // The same box, drawn with as much of the text as surely fits it, looks the same from
        // its left edge to the end of that part.
        const QImage shown = box->grab().toImage();
        QString part = text;
        const QFontMetrics metrics(box->font());
        while (metrics.horizontalAdvance(part) > box->width() - 12) {
            part.chop(1);
        }
        // A sibling, so that it takes the same colours from the panel.
        QLineEdit reference(box->parentWidget());
        reference.hide();
        reference.setFont(box->font());
        reference.setPalette(box->palette());
        reference.setReadOnly(true);
        reference.setFocusPolicy(Qt::NoFocus);
        reference.resize(box->size());
        reference.setText(part);
        reference.setCursorPosition(0);
        const QImage expected = reference.grab().toImage();
        const QRect left(0, 0, metrics.horizontalAdvance(part) + 3, box->height());
        QCOMPARE(shown.copy(left).convertToFormat(QImage::Format_RGB32),
                 expected.copy(left).convertToFormat(QImage::Format_RGB32));
    }

    // The record on display is marked in the chart: moving the record bar from one record to
    // another changes the chart in those two records' categories and nowhere else.
    void chartMarksTheRecordOnDisplay_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("bars");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("channel");
        QTest::newRow("bars") << 12 << true << 5 << 9 << 2;
        QTest::newRow("line") << 12 << false << 3 << 10 << 2;
        QTest::newRow("to the next bar") << 12 << true << 6 << 7 << 2;
        QTest::newRow("bars of zero height") << 12 << true << 2 << 11 << 24;
        QTest::newRow("1000 thin bars") << 1000 << true << 100 << 900 << 2;
        QTest::newRow("1000 points") << 1000 << false << 250 << 750 << 2;
    }
    void chartMarksTheRecordOnDisplay() {
        QFETCH(int, records);
        QFETCH(bool, bars);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, channel);
        WindowFixture f;
        f.fillRecords(records);
        f.window->showFirstChannel();
        if (!bars) {
            QTest::mouseClick(f.check1(), Qt::LeftButton);
        }
        f.window->showChannelChart(channel);
        tarn::ValueChart& chart = f.chart();
        const auto picture = [&chart] {
            chart.replot();
            return chart.grab().toImage();
        };
        f.scrollTo(from);
        const QImage before = picture();
        f.scrollTo(to);
        const QImage after = picture();
        QCOMPARE(before.size(), after.size());

        // Columns of a record's category, with the few pixels a mark may reach beyond it.
        const auto columns = [&chart](int record) {
            const double left = chart.xAxis->coordToPixel(record - 0.5);
            const double right = chart.xAxis->coordToPixel(record + 0.5);
            return std::pair{static_cast<int>(std::floor(left)) - 5,
                             static_cast<int>(std::ceil(right)) + 5};
        };
        const auto [fromLeft, fromRight] = columns(from);
        const auto [toLeft, toRight] = columns(to);
        bool changedAtFrom = false;
        bool changedAtTo = false;
        for (int y = 0; y < after.height(); ++y) {
            for (int x = 0; x < after.width(); ++x) {
                if (before.pixel(x, y) == after.pixel(x, y)) {
                    continue;
                }
                const bool atFrom = x >= fromLeft && x <= fromRight;
                const bool atTo = x >= toLeft && x <= toRight;
                QVERIFY2(atFrom || atTo, qPrintable(u"changed at (%1, %2)"_s.arg(x).arg(y)));
                changedAtFrom = changedAtFrom || atFrom;
                changedAtTo = changedAtTo || atTo;
            }
        }
        QVERIFY(changedAtFrom);
        QVERIFY(changedAtTo);
    }

private:
    QString style_;
    QPalette palette_;
};

QTEST_MAIN(WindowLookTest)
#include "window_look_test.moc"
