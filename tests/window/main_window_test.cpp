// The main window: start-up, layout, channel selection, record view and navigation, the chart
// style toggle, decoding through the window, and the about window's single instance.

#include <QDir>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "capture/capture_file.h"
#include "decoding/channel_table.h"
#include "tests/window/window_fixture.h"
#include "window/about_window.h"

using namespace Qt::StringLiterals;
using tarn::testing_support::FakeDialogs;
using tarn::testing_support::WindowFixture;

namespace {

// The three states of a value box: grey before a record has been shown, white once the view has
// been filled, light yellow for the selected channel. The same grey is the window's own
// background, so an unused box blends into it.
const QColor kGrey(240, 240, 240);
const QColor kWhite(255, 255, 255);
const QColor kLightYellow(255, 255, 192);

// Reads the palette role that a line edit paints behind its text. A window that coloured its boxes
// by another means, such as a style sheet, would not be seen here.
QColor boxColour(const QLineEdit* box) {
    return box->palette().color(QPalette::Base);
}

// The length is passed along with the pointer, so the conversion does not rely on a terminating
// zero. Latin-1 gives one character per byte.
QString caption(int channel) {
    const auto text = tarn::channelAt(channel).caption;
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table, and the
// slot without that ending runs once per row of it. The tests build a WindowFixture of their own,
// so the window, its state and the fake dialogs do not carry over from one test to the next; the
// application object and the default locale do.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row. The default locale belongs to the whole process and
    // displayRules changes it, so without this reset a German row would leave decimal commas to
    // the tests after it.
    void init() { QLocale::setDefault(QLocale::c()); }

    void startUp() {
        WindowFixture f;
        QCOMPARE(f.window->windowTitle(), u"TARN-6A, -6B Telemetry Beacon Decoder"_s);
        // The size is that of the central widget, so the menu bar's height, which differs between
        // styles, does not enter into it.
        QCOMPARE(f.window->centralWidget()->size(), QSize(686, 526));
        // Equal limits are what make the window's size fixed; the missing maximize button goes
        // with that.
        QCOMPARE(f.window->minimumSize(), f.window->maximumSize());
        QVERIFY(!(f.window->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(f.window->windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(f.window->centralWidget()->palette().color(QPalette::Window), kGrey);

        QCOMPARE(f.option1(0)->text(), u"Option1"_s);
        // A single space and not an empty text. It reappears between the parentheses of element
        // 0's chart caption, "Option1 ( )".
        QCOMPARE((*f.panel()).label2(0)->text(), u" "_s);
        // Channels count from 1 to kChannelCount inclusive. Element 0 is an extra set of controls
        // with no channel behind it, so its caption is checked apart and channelAt is not asked
        // for it.
        for (int i = 0; i <= tarn::kChannelCount; ++i) {
            if (i > 0) {
                QCOMPARE(f.option1(i)->text(), caption(i));
            }
            QVERIFY(!f.option1(i)->isChecked());
            QVERIFY(f.text1(i)->text().isEmpty());
            QCOMPARE(boxColour(f.text1(i)), kGrey);
        }
        QVERIFY(f.frame1Caption().isEmpty());
        QVERIFY(f.label7().isEmpty());
        QVERIFY(f.label3().isEmpty());
        QVERIFY(f.counter().isEmpty());
        QVERIFY(f.control<QLineEdit>(u"Text4"_s)->text().isEmpty());
        QVERIFY(f.check1()->isChecked());
        // The bar rests at 1 even without records, because positions count from 1. The counter
        // stays empty until a view is first shown; after that an empty table reads "#0 / 0".
        QCOMPARE(f.hScroll1()->value(), 1);
        QCOMPARE(f.state->selectedChannel, 0);
    }

    // Opening puts the record count back to 0 even when the dialog is cancelled, but leaves the
    // stored entries alone. Entry 2 therefore lies beyond the count and must still be readable
    // with its old contents. Entries count from 1, and the fixture's record r carries r in channel
    // 11, hence 2.0.
    void anOpenCommandKeepsTheEntries() {
        WindowFixture f;
        f.fillRecords(3);
        f.dialogs.nextChoice = {tarn::CaptureChoice::Outcome::Cancelled, {}};
        f.window->openChosenCaptures();  // nothing chosen before: nothing is decoded
        QCOMPARE(f.state->records.recordCount(), 0);
        QCOMPARE(f.state->records.entry(2).value[11], 2.0);
    }

    // Rows are keyed by object name, which is also how the fixture finds the control, so renaming
    // a control breaks its row. Since places are relative to the parent, the rows for MSChart1 and
    // Check1 cannot be compared with the row for Frame1.
    void layout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");  // pixels, relative to the enclosing control
        QTest::newRow("Frame2") << u"Frame2"_s << QRect(8, 8, 673, 185);
        QTest::newRow("Label7") << u"Label7"_s << QRect(216, 200, 257, 17);
        QTest::newRow("Label5") << u"Label5"_s << QRect(496, 200, 49, 17);
        QTest::newRow("Label3") << u"Label3"_s << QRect(552, 200, 129, 17);
        QTest::newRow("Frame1") << u"Frame1"_s << QRect(8, 216, 673, 273);
        QTest::newRow("MSChart1") << u"MSChart1"_s << QRect(8, 16, 657, 249);
        QTest::newRow("Check1") << u"Check1"_s << QRect(632, 248, 25, 17);
        QTest::newRow("Command1") << u"Command1"_s << QRect(16, 496, 33, 21);
        QTest::newRow("Text4") << u"Text4"_s << QRect(56, 496, 457, 19);
        QTest::newRow("Text2") << u"Text2"_s << QRect(520, 496, 65, 19);
        QTest::newRow("HScroll1") << u"HScroll1"_s << QRect(592, 496, 89, 25);
    }
    void layout() {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        WindowFixture f;
        const QWidget* control = f.control<QWidget>(name);
        // Must come before the geometry is read: a name that is not found would otherwise be
        // dereferenced as null. A failing QVERIFY leaves the function.
        QVERIFY(control);
        QCOMPARE(control->geometry(), place);
        // A child widget counts as visible only while its ancestors are shown too, so this also
        // needs the fixture to have shown the window.
        QVERIFY(control->isVisible());
    }

    void checkBoxLiesOverTheChartsCorner() {
        WindowFixture f;
        const QWidget* chart = &f.chart();
        const QWidget* check = f.check1();
        // With a common parent the two geometries have the same origin, which the containment test
        // after it depends on.
        QCOMPARE(check->parentWidget(), chart->parentWidget());
        // By the layout table the chart covers x 8 to 664 and y 16 to 264, the check box x 632 to
        // 656 and y 248 to 264. The bottom edges coincide, which contains() accepts.
        QVERIFY(chart->geometry().contains(check->geometry()));
        // Above the chart in the stacking order, so the chart does not hide it.
        const QObjectList& siblings = chart->parentWidget()->children();
        // Qt draws later siblings over earlier ones, so the position in the child list is the
        // stacking order. Creating the chart after the check box without raising the latter would
        // fail here.
        QVERIFY(siblings.indexOf(check) > siblings.indexOf(chart));
        QCOMPARE(chart->toolTip(), u"graphical value"_s);
    }

    // Columns start at x 8, 232 and 456, a step of 224; rows start at y 16 with a step of 16, so
    // row 8 lies at 16 + 7 * 16 = 128. Channel numbers do not follow the position in the grid. A
    // wide box spans two columns: 8 + 128 + 273 = 409, which is also where column 2's box ends,
    // 232 + 128 + 49. It covers the place of the unit label, so such a channel has none.
    void channelGrid_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QPoint>("selector");  // pixels inside Frame2
        QTest::addColumn<int>("boxWidth");
        QTest::addColumn<bool>("unitLabel");
        QTest::newRow("13: row 1, column 1") << 13 << QPoint(8, 16) << 49 << true;
        QTest::newRow("2: row 1, column 3") << 2 << QPoint(456, 16) << 49 << true;
        QTest::newRow("4: row 2, column 2") << 4 << QPoint(232, 32) << 49 << true;
        QTest::newRow("25: row 8, column 3") << 25 << QPoint(456, 128) << 49 << true;
        QTest::newRow("15: row 9, wide") << 15 << QPoint(8, 144) << 273 << false;
        QTest::newRow("24: row 9, column 3") << 24 << QPoint(456, 144) << 49 << true;
        QTest::newRow("14: row 10, wide") << 14 << QPoint(8, 160) << 273 << false;
    }
    void channelGrid() {
        QFETCH(int, channel);
        QFETCH(QPoint, selector);
        QFETCH(int, boxWidth);
        QFETCH(bool, unitLabel);
        WindowFixture f;
        const tarn::ChannelPanel& panel = (*f.panel());
        QCOMPARE(panel.option1(channel)->geometry(), QRect(selector, QSize(121, 17)));
        QCOMPARE(panel.text1(channel)->geometry(),
                 QRect(selector + QPoint(128, 0), QSize(boxWidth, 19)));
        // A channel without a unit label yields a null pointer, not an empty label, so callers
        // have to test for it as the next step does.
        QCOMPARE(panel.label2(channel) != nullptr, unitLabel);
        if (unitLabel) {
            QCOMPARE(panel.label2(channel)->geometry(),
                     QRect(selector + QPoint(184, 0), QSize(25, 17)));
        }
    }

    void everyChannelHasACellOfItsOwnAndElementZeroIsOutOfSight() {
        WindowFixture f;
        const tarn::ChannelPanel& panel = (*f.panel());
        const QRect client = f.window->centralWidget()->rect();
        // Positions go into a set, so two channels placed on the same spot would make it smaller
        // than the channel count.
        QSet<QPair<int, int>> cells;
        for (int i = 1; i <= tarn::kChannelCount; ++i) {
            const QRect place = panel.option1(i)->geometry();
            cells.insert({place.x(), place.y()});
            QVERIFY(panel.rect().contains(place));
        }
        QCOMPARE(cells.size(), tarn::kChannelCount);
        // The casts give the three different widget types one common pointer type, which the
        // braced list needs.
        for (const QWidget* hidden : {static_cast<const QWidget*>(panel.option1(0)),
                                      static_cast<const QWidget*>(panel.text1(0)),
                                      static_cast<const QWidget*>(panel.label2(0))}) {
            // The hidden controls' positions are relative to their own parent. Mapping them to the
            // central widget puts them in the coordinates of the client rectangle they must stay
            // clear of.
            const QRect inClient(hidden->mapTo(f.window->centralWidget(), QPoint(0, 0)),
                                 hidden->size());
            QVERIFY(!inClient.intersects(client));
            QVERIFY(!inClient.intersects(panel.geometry()));
        }
    }

    void menus() {
        WindowFixture f;
        const QList<QAction*> titles = f.window->menuBar()->actions();
        QCOMPARE(titles.size(), 3);
        // The first string of each list is the menu's title and the rest are its items, in order.
        // The index m runs through titles, expected and opening together, so the three must keep
        // the same order.
        const QStringList expected[] = {
            {u"File"_s, u"Open Kissfile"_s, u"Open Recent"_s, u"Listen to TNC..."_s,
             u"Stop Listening"_s, u"Exit"_s},
            {u"TLM File"_s, u"Write CSV File"_s, u"Write TLM File"_s, u"Save Picture"_s,
             u"Telemetry History..."_s},
            {u"Info"_s},
        };
        const QKeySequence opening[] = {QKeySequence(u"Alt+F"_s), QKeySequence(u"Alt+T"_s),
                                        QKeySequence(u"Alt+I"_s)};
        for (qsizetype m = 0; m < titles.size(); ++m) {
            // The title is drawn without its mnemonic's marker, which only underlines a letter.
            QString shown = titles[m]->text();
            // Counted first, because remove() on the next line changes the string in place.
            QCOMPARE(shown.count(u'&'), 1);
            QCOMPARE(shown.remove(u'&'), expected[m].front());
            QCOMPARE(QKeySequence::mnemonic(titles[m]->text()), opening[m]);
            QStringList items;
            // Info has no menu behind it and acts directly when chosen. Its item list stays empty
            // and matches the empty remainder of its expected list.
            if (const QMenu* menu = titles[m]->menu()) {
                for (const QAction* item : menu->actions()) {
                    items << item->text();
                }
            }
            QCOMPARE(items, expected[m].mid(1));
        }
        for (const QString& name :
             {u"MenuFileOpen"_s, u"MenuFileListen"_s, u"MenuFileStopListening"_s, u"MenuFileExit"_s,
              u"WriteCSVFile"_s, u"WriteTLMFile"_s, u"SavePicture"_s, u"TelemetryHistory"_s,
              u"MnuInfo"_s}) {
            QVERIFY2(f.window->findChild<QAction*>(name), qPrintable(name));
        }
        // Open Recent is looked up as a menu and not as an action, which is why it is absent from
        // the list of names above.
        QVERIFY(f.window->findChild<QMenu*>(u"MenuFileRecent"_s));
    }

    // The chart caption is the channel's name with its unit in parentheses. A unit of one space
    // still gets them, "( )", while a channel with no unit label shows its name alone.
    void channelSelection_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("byClick");
        QTest::addColumn<QString>("caption");
        QTest::newRow("2, unit mA") << 2 << false << u"prim Power Curr (mA)"_s;
        QTest::newRow("13, one-space unit") << 13 << false << u"Satellite Number ( )"_s;
        QTest::newRow("14, no unit label") << 14 << false << u"curr OP Mode"_s;
        QTest::newRow("15, no unit label") << 15 << false << u"PowerOn OP Mode"_s;
        QTest::newRow("0, hidden element") << 0 << false << u"Option1 ( )"_s;
        QTest::newRow("7, clicked") << 7 << true << u"RX ACG Voltage (V)"_s;
    }
    void channelSelection() {
        QFETCH(int, channel);
        QFETCH(bool, byClick);
        QFETCH(QString, caption);
        WindowFixture f;
        f.fillRecords(3);
        // An earlier selection, so that its highlight must go.
        QTest::mouseClick(f.option1(5), Qt::LeftButton);
        QVERIFY(f.option1(5)->isChecked());

        // A click must also leave the button checked. For the direct call that is not asked; there
        // the test wants the other buttons cleared, number 5 among them.
        if (byClick) {
            QTest::mouseClick(f.option1(channel), Qt::LeftButton);
            QVERIFY(f.option1(channel)->isChecked());
        } else {
            f.window->showChannelChart(channel);
        }
        QCOMPARE(f.state->selectedChannel, channel);
        QCOMPARE(f.frame1Caption(), caption);
        for (int j = 0; j <= tarn::kChannelCount; ++j) {
            if (j != channel) {
                QVERIFY2(!f.option1(j)->isChecked(), qPrintable(QString::number(j)));
                QCOMPARE(boxColour(f.text1(j)), kWhite);
            }
        }
        // Left out of the loop above, because the selected channel's box is the one that must not
        // be white.
        QCOMPARE(boxColour(f.text1(channel)), kLightYellow);
        // The view shows the record at the position, the chart the selected channel.
        QCOMPARE(f.text1(11)->text(), u"1"_s);
        QCOMPARE(f.chart().rowCount(), 3);
        // The bar data is indexed from 0 and records from 1, so record r is found at r - 1.
        const auto bars = f.chart().bars()->data();
        for (int r = 1; r <= 3; ++r) {
            QCOMPARE(bars->at(r - 1)->value, WindowFixture::record(r).value[channel]);
        }
    }

    // No channel is selected beforehand, so the selection of channel 2 comes from showFirstChannel
    // itself. Despite its name, that call does not select channel 1.
    void captureEndSelectsChannelTwoOnce() {
        WindowFixture f;
        f.fillRecords(4);
        f.window->showFirstChannel();
        QVERIFY(f.option1(2)->isChecked());
        QCOMPARE(f.state->selectedChannel, 2);
        QCOMPARE(f.frame1Caption(), u"prim Power Curr (mA)"_s);
        QCOMPARE(boxColour(f.text1(2)), kLightYellow);
        QCOMPARE(f.counter(), u"#1 / 4"_s);
    }

    // A new batch keeps the position where it can and otherwise lowers it to the new count: from
    // 80 with 30 new records it becomes 30, from 5 with 7 new ones it stays 5. The row with
    // exactly 5 new records pins the boundary.
    void navigation_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("moveTo");
        QTest::addColumn<int>("newRecords");  // -1: no new batch
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("counter");
        QTest::newRow("12 records at 5") << 12 << 5 << -1 << 5 << u"#5 / 12"_s;
        QTest::newRow("1 record") << 1 << 1 << -1 << 1 << u"#1 / 1"_s;
        QTest::newRow("at 80, then 30 new") << 100 << 80 << 30 << 30 << u"#30 / 30"_s;
        QTest::newRow("at 5, then 7 new") << 12 << 5 << 7 << 5 << u"#5 / 7"_s;
        QTest::newRow("at 5, then 5 new") << 12 << 5 << 5 << 5 << u"#5 / 5"_s;
        QTest::newRow("1000 records, at the last")
            << 1000 << 1000 << -1 << 1000 << u"#1000 / 1000"_s;
    }
    void navigation() {
        QFETCH(int, records);
        QFETCH(int, moveTo);
        QFETCH(int, newRecords);
        QFETCH(int, position);
        QFETCH(QString, counter);
        WindowFixture f;
        f.fillRecords(records);
        f.window->showFirstChannel();
        f.scrollTo(moveTo);
        // Zero would be a legitimate batch size, so the marker for no new batch has to be
        // negative.
        if (newRecords >= 0) {
            f.fillRecords(newRecords);
            f.window->showFirstChannel();
        }
        const QScrollBar* bar = f.hScroll1();
        QCOMPARE(bar->value(), position);
        QCOMPARE(bar->minimum(), 1);
        QCOMPARE(bar->maximum(), f.state->records.recordCount());
        QVERIFY(bar->isEnabled());
        QCOMPARE(f.counter(), counter);
        // Channel 11 carries the record's own number, so this shows which record is really in the
        // boxes, independently of the counter's text.
        QCOMPARE(f.text1(11)->text(), QString::number(position));
    }

    // Both the arrows and the trough move by one record, 1 to 2 and then 2 to 3. With Qt's usual
    // page step of 10 the second action would land on 12.
    void scrollBarStepsOneRecordPerClick() {
        WindowFixture f;
        f.fillRecords(12);
        f.window->showFirstChannel();
        f.hScroll1()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(f.counter(), u"#2 / 12"_s);
        f.hScroll1()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(f.counter(), u"#3 / 12"_s);
        QCOMPARE(f.text1(11)->text(), u"3"_s);
    }

    void draggingTheThumbShowsEachRecordItPasses() {
        WindowFixture f;
        f.fillRecords(12);
        f.window->showFirstChannel();
        QScrollBar* bar = f.hScroll1();
        // As the bar does while its thumb is held and moved.
        bar->setSliderDown(true);
        for (const int position : {2, 5, 11, 7}) {
            bar->setSliderPosition(position);
            QCOMPARE(f.counter(), u"#%1 / 12"_s.arg(position));
            QCOMPARE(f.text1(11)->text(), QString::number(position));
        }
        bar->setSliderDown(false);
        QCOMPARE(f.counter(), u"#7 / 12"_s);
    }

    // The channel picks the rule: two decimals, whole number, operating mode or switch. Numbers
    // take the locale's decimal mark but no thousands separator, so German gives "1234,50". Whole
    // numbers round a half to the even neighbour, 2.5 to 2 and 3.5 to 4. For switches 0 reads ON
    // and 1 reads OFF.
    void displayRules_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<double>("value");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        const QLocale c = QLocale::c();
        const QLocale german(QLocale::German, QLocale::Germany);
        QTest::newRow("two decimals, negative") << 5 << -12.0 << c << u"-12.00"_s;
        QTest::newRow("two decimals") << 1 << 3.3 << c << u"3.30"_s;
        // Here 2 * 4 * 2.4 / 256 is 0.075 on paper, but the nearest double lies slightly below it.
        // Rounding the stored value gives 0.07; a rule that first tidied up the decimal digits
        // would give 0.08.
        QTest::newRow("two decimals, comma locale") << 1 << 3.3 << german << u"3,30"_s;
        QTest::newRow("two decimals, stored below the half")
            << 10 << 2 * 4 * 2.4 / 256 << c << u"0.07"_s;
        QTest::newRow("two decimals, no grouping") << 2 << 1234.5 << german << u"1234,50"_s;
        QTest::newRow("whole number") << 11 << 7.0 << c << u"7"_s;
        QTest::newRow("whole number, half down to even") << 12 << 2.5 << c << u"2"_s;
        QTest::newRow("whole number, half up to even") << 12 << 3.5 << c << u"4"_s;
        QTest::newRow("whole number, no grouping") << 11 << 1234.0 << german << u"1234"_s;
        QTest::newRow("mode 3") << 14 << 3.0 << c << u"Mode 3 CW Beacon and Linear Transponder"_s;
        QTest::newRow("mode 7") << 15 << 7.0 << c << u"Mode 7 Testmode"_s;
        QTest::newRow("mode 0") << 14 << 0.0 << c << u"Mode 0 undefined"_s;
        QTest::newRow("mode 12") << 15 << 12.0 << c << u"Mode 12 undefined"_s;
        QTest::newRow("switch 0") << 16 << 0.0 << c << u"ON"_s;
        QTest::newRow("switch 1") << 24 << 1.0 << c << u"OFF"_s;
    }
    void displayRules() {
        QFETCH(int, channel);
        QFETCH(double, value);
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        // Set before the fixture is built, so that the window is created under the row's locale as
        // well as showing its values under it.
        QLocale::setDefault(locale);
        WindowFixture f;
        // Record 1 gives every rule a text of its own, which record 2 must replace.
        tarn::TlmRecord first = WindowFixture::record(1);
        first.value[static_cast<std::size_t>(channel)] = 1;
        tarn::TlmRecord second = WindowFixture::record(2);
        second.value[static_cast<std::size_t>(channel)] = value;
        f.state->records.resetCount();
        f.state->records.addRecord(first);
        f.state->records.addRecord(second);
        f.window->showFirstChannel();
        // Makes sure the box was filled from record 1, so the comparison after scrolling is not
        // made against a box never written before.
        QVERIFY(!f.text1(channel)->text().isEmpty());
        f.scrollTo(2);
        QCOMPARE(f.text1(channel)->text(), text);
        QCOMPARE(f.text1(0)->text(), u"0"_s);
    }

    // Each call sign is searched for anywhere in the path, with case respected, and the second
    // search overrides the first. If neither is found the label is left as it was, not cleared.
    // The path goes into the parentheses without its trailing blanks but with its inner ones, so
    // "QZ7RA  -> CQ    " becomes "(QZ7RA  -> CQ)".
    void satelliteLabel_data() {
        QTest::addColumn<QByteArray>("previousPath");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("label");
        QTest::newRow("TARN-6A") << QByteArray() << QByteArray("QZ7RA  -> CQ    ")
                                 << u"TARN-6A   (QZ7RA  -> CQ)"_s;
        QTest::newRow("TARN-6B") << QByteArray() << QByteArray("QZ7RB  -> CQ    ")
                                 << u"TARN-6B   (QZ7RB  -> CQ)"_s;
        QTest::newRow("call sign in the destination")
            << QByteArray() << QByteArray("CQ     -> QZ7RA ") << u"TARN-6A   (CQ     -> QZ7RA)"_s;
        QTest::newRow("both: the second test wins")
            << QByteArray() << QByteArray("QZ7RA  -> QZ7RB ") << u"TARN-6B   (QZ7RA  -> QZ7RB)"_s;
        QTest::newRow("neither keeps the old label")
            << QByteArray("QZ7RB  -> CQ    ") << QByteArray("DL0ABC -> CQ    ")
            << u"TARN-6B   (QZ7RB  -> CQ)"_s;
        QTest::newRow("case counts")
            << QByteArray("QZ7RA  -> CQ    ") << QByteArray("qz7rb  -> CQ    ")
            << u"TARN-6A   (QZ7RA  -> CQ)"_s;
        QTest::newRow("neither, no label yet")
            << QByteArray("DL0ABC -> CQ    ") << QByteArray("DL0XYZ -> CQ    ") << QString();
        QTest::newRow("one character per byte")
            << QByteArray() << QByteArray("QZ7RA\xE9 -> CQ\x7F   ")
            << u"TARN-6A   (QZ7RA\u00E9 -> CQ\u007F)"_s;
    }
    void satelliteLabel() {
        QFETCH(QByteArray, previousPath);
        QFETCH(QByteArray, path);
        QFETCH(QString, label);
        WindowFixture f;
        tarn::TlmRecord first = WindowFixture::record(1);
        first.path = previousPath.toStdString();
        tarn::TlmRecord second = WindowFixture::record(2);
        second.path = path.toStdString();
        f.state->records.resetCount();
        f.state->records.addRecord(first);
        f.state->records.addRecord(second);
        // Shows record 1 first, so that its label is in place when record 2 is reached. Going
        // straight to record 2 would make the rows about keeping the old label meaningless. An
        // empty previous path puts no label there.
        f.window->showFirstChannel();
        f.scrollTo(2);
        QCOMPARE(f.label7(), label);
    }

    // Unlike the satellite label, the time does not survive from the record before: an empty time
    // must blank it.
    void receptionTime_data() {
        QTest::addColumn<QByteArray>("rxTime");
        QTest::addColumn<QString>("label");
        QTest::newRow("date and time")
            << QByteArray("2018-08-12 10:11:12") << u"2018-08-12 10:11:12"_s;
        QTest::newRow("none read yet") << QByteArray() << QString();
        QTest::newRow("Latin-1") << QByteArray("12.08.2018 \xB0") << u"12.08.2018 \u00B0"_s;
    }
    void receptionTime() {
        QFETCH(QByteArray, rxTime);
        QFETCH(QString, label);
        WindowFixture f;
        f.fillRecords(1);
        tarn::TlmRecord second = WindowFixture::record(2);
        second.rxTime = rxTime.toStdString();
        f.state->records.addRecord(second);
        f.window->showFirstChannel();
        // Record 1 must have put a time in the label, or the row with an empty time would pass
        // without anything having been cleared.
        QCOMPARE(f.label3(), u"2018-08-12 00:00:01"_s);
        f.scrollTo(2);
        QCOMPARE(f.label3(), label);
    }

    // An empty batch clears the view, disables the bar and returns it to 1. That loses the earlier
    // position: the 3 records that follow start at "#1 / 3", whereas going from position 5
    // directly to 3 records would end at 3.
    void noRecords() {
        WindowFixture f;
        f.fillRecords(12);
        f.window->showFirstChannel();
        f.scrollTo(5);

        f.fillRecords(0);
        f.window->showFirstChannel();
        QCOMPARE(f.counter(), u"#0 / 0"_s);
        for (int i = 0; i <= tarn::kChannelCount; ++i) {
            QVERIFY(f.text1(i)->text().isEmpty());
        }
        QVERIFY(f.label7().isEmpty());
        QVERIFY(f.label3().isEmpty());
        QCOMPARE(f.chart().rowCount(), 0);
        QVERIFY(f.chart().bars()->data()->isEmpty());
        QVERIFY(f.chart().categoryLabels().isEmpty());
        QVERIFY(!f.hScroll1()->isEnabled());
        QCOMPARE(f.hScroll1()->value(), 1);

        f.fillRecords(3);
        f.window->showFirstChannel();
        QVERIFY(f.hScroll1()->isEnabled());
        QCOMPARE(f.counter(), u"#1 / 3"_s);
        QCOMPARE(f.text1(11)->text(), u"1"_s);
    }

    void barLineToggle() {
        WindowFixture f;
        f.fillRecords(5);
        f.window->showFirstChannel();
        QCOMPARE(f.chart().style(), tarn::ChartStyle::Bars);
        // The box starts out checked, so the first click clears it and brings the line; the values
        // are the states after each click.
        for (const bool bars : {false, true, false}) {
            QTest::mouseClick(f.check1(), Qt::LeftButton);
            QCOMPARE(f.check1()->isChecked(), bars);
            QCOMPARE(f.chart().style(), bars ? tarn::ChartStyle::Bars : tarn::ChartStyle::Line);
            QCOMPARE(f.chart().bars()->visible(), bars);
            QCOMPARE(f.chart().line()->visible(), !bars);
            // Bars and line are different plot types. Their shared one-dimensional interface lets
            // the same checks read keys and values from whichever is on show.
            const auto shown =
                bars ? f.chart().bars()->interface1D() : f.chart().line()->interface1D();
            QCOMPARE(shown->dataCount(), 5);
            for (int r = 1; r <= 5; ++r) {
                QCOMPARE(shown->dataMainKey(r - 1), double(r));
                QCOMPARE(shown->dataMainValue(r - 1), WindowFixture::record(r).value[2]);
            }
        }
    }

    // With nothing selected selectedChannel is still 0, so the click charts element 0. That is
    // valid input, and its value is 0 in these records, which gives four points at zero, not an
    // empty chart.
    void checkBoxBeforeAnySelectionChartsChannelZero() {
        WindowFixture f;
        f.fillRecords(4);
        QTest::mouseClick(f.check1(), Qt::LeftButton);
        QCOMPARE(f.chart().rowCount(), 4);
        const auto line = f.chart().line()->data();
        QCOMPARE(line->size(), 4);
        for (auto point = line->constBegin(); point != line->constEnd(); ++point) {
            QCOMPARE(point->value, 0.0);
        }
    }

    void decodesTheSampleCaptures() {
        WindowFixture f;
        // TARN_SAMPLES_DIR has to expand to a quoted string literal. Joined to the empty u""
        // before it and the file name after it, it forms one UTF-16 literal to which the _s suffix
        // applies.
        f.dialogs.nextChoice = {tarn::CaptureChoice::Outcome::Chosen,
                                {u"" TARN_SAMPLES_DIR "/tarn6-2026-03-14-b.kss"_s,
                                 u"" TARN_SAMPLES_DIR "/tarn6-2026-03-14-a.kss"_s}};
        f.window->openChosenCaptures();
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(f.dialogs.messages.empty());
        // The two files chosen together land in one table, so 10 is their combined count and the
        // counter runs over both.
        QCOMPARE(f.state->records.recordCount(), 10);
        QVERIFY(f.option1(2)->isChecked());
        QCOMPARE(f.frame1Caption(), u"prim Power Curr (mA)"_s);
        QCOMPARE(f.counter(), u"#1 / 10"_s);
        QCOMPARE(f.chart().rowCount(), 10);
        QVERIFY(f.label7().startsWith(u"TARN-6"_s));
    }

    // A status text too long for the line shows its start and its end, loses its middle, and
    // is whole in the line's tool tip; a short one is shown whole.
    void longStatusTextsLoseTheirMiddle_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("short") << u"p"_s;
        QTest::newRow("long") << u"satellite-passes-of-march-2026-tarn6-pass-1037-kept"_s;
    }
    void longStatusTextsLoseTheirMiddle() {
        QFETCH(QString, folder);
        QTemporaryDir dir;
        // The folder has to exist, because the CSV file is written beside the capture, under its
        // name with the extension changed.
        QVERIFY(QDir(dir.path()).mkdir(folder));
        const QString capture = dir.filePath(folder + u"/pass.kss"_s);
        WindowFixture f;
        f.state->currentFile = f.state->exportSource = QFile::encodeName(capture).toStdString();
        f.fillRecords(1);
        f.window->writeCsv();
        const QString text = dir.filePath(folder + u"/pass.csv has been written"_s);
        auto* line = f.control<QLineEdit>(u"Text4"_s);
        QCOMPARE(line->toolTip(), text);
        const QString shown = line->text();
        // A line edit scrolls to keep its cursor in sight. With the cursor left at the end, a long
        // text would show its tail and hide its beginning.
        QCOMPARE(line->cursorPosition(), 0);
        // The temporary directory's path and the font differ between machines, so the expected
        // form is decided by measuring and not by the row's name. The 10 pixels leave room for the
        // box's frame and margins.
        if (QFontMetrics(line->font()).horizontalAdvance(text) < line->width() - 10) {
            QCOMPARE(shown, text);
            return;
        }
        QVERIFY(QFontMetrics(line->font()).horizontalAdvance(shown) <= line->width());
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY2(shown.startsWith(text.left(8)), qPrintable(shown));
        QVERIFY2(shown.endsWith(u" has been written"_s), qPrintable(shown));
    }

    void unreadableCapture_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << QDir::temp().filePath(u"no-such-capture.kss"_s);
        QTest::newRow("directory") << QDir::tempPath();
    }
    void unreadableCapture() {
        QFETCH(QString, path);
        WindowFixture f;
        f.dialogs.nextChoice = {tarn::CaptureChoice::Outcome::Chosen, {path}};
        f.window->openChosenCaptures();
        // The same file is decoded once more without the window to learn the error number and
        // description, which depend on the platform and so cannot be written into the test. This
        // has to follow the window's own run, as it uses the same decoder and record table.
        const tarn::CaptureReport report = tarn::decodeFile(QFile::encodeName(path).toStdString(),
                                                            f.state->decoder, f.state->records);
        QVERIFY(report.error);
        QCOMPARE(f.dialogs.messages.size(), std::size_t{1});
        const FakeDialogs::Message& box = f.dialogs.messages.front();
        QCOMPARE(box.kind, FakeDialogs::Message::Kind::OpenError);
        // Compared character for character, including the spelling and the "\r\n" line ends, so a
        // change to the window's message has to be repeated here.
        QCOMPARE(box.text, u"The following error with "_s + path + u" occured: \r\nError # "_s +
                               QString::number(report.error->number) + u"\r\n"_s +
                               QString::fromLocal8Bit(report.error->description));
        // The busy pointer must be gone before the message box appears, not merely after the whole
        // command, which the next check covers.
        QVERIFY(!box.busyPointer);
        QVERIFY(!QApplication::overrideCursor());
        // Nothing of the file was decoded, so its end is not run either; the end of the batch
        // shows its empty table.
        QVERIFY(f.frame1Caption().isEmpty());
        QCOMPARE(f.counter(), u"#0 / 0"_s);
    }

    void aboutWindowOpensOnce() {
        WindowFixture f;
        auto* info = f.window->findChild<QAction*>(u"MnuInfo"_s);
        // Counts visible about windows among the application's top-level widgets, so a second
        // instance is noticed even if the fixture's lookup returns just one. A closed window that
        // still exists is not counted.
        auto openAbout = [] {
            int count = 0;
            for (const QWidget* w : QApplication::topLevelWidgets()) {
                count += qobject_cast<const tarn::AboutWindow*>(w) && w->isVisible() ? 1 : 0;
            }
            return count;
        };
        info->trigger();
        QWidget* first = f.aboutWindow();
        QVERIFY(first);
        info->trigger();
        QCOMPARE(openAbout(), 1);
        // The second trigger must bring back the same object; a count of 1 alone would also fit a
        // window that was closed and replaced.
        QCOMPARE(f.aboutWindow(), first);
        QVERIFY(!first->isModal());

        // Still usable beside it.
        f.window->showChannelChart(13);
        QCOMPARE(f.frame1Caption(), u"Satellite Number ( )"_s);

        f.aboutWindow()->close();
        // After closing, the lookup must give null and the action must be able to open the window
        // again, so a pointer kept to the closed window may not block it.
        QVERIFY(!f.aboutWindow());
        QCOMPARE(openAbout(), 0);
        info->trigger();
        QCOMPARE(openAbout(), 1);
    }
};

// Supplies main() with the application object that widgets need. The moc file is included after it
// because a Q_OBJECT class defined in a source file needs its generated code compiled into that
// same file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
