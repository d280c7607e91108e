// "Open Kissfile", captures dropped on the window, named at start-up or chosen from "Open
// Recent": the reset, the sorted list, the batch, the cancelled chooser that decodes the
// previous list again, captures that cannot be read, frame lists among the captures, one batch
// at a time, the full record table, and the recent lists across runs.

#include <sys/stat.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sstream>

#include "archive/archive_commands.h"
#include "capture/capture_file.h"
#include "export/csv_format.h"
#include "tests/window/capture_files.h"
#include "tests/window/window_fixture.h"
#include "window/open_command.h"
#include "window/value_chart.h"

using namespace Qt::StringLiterals;
using tarn::CaptureChoice;
using tarn::testing_support::bytesOf;
using tarn::testing_support::cycles;
using tarn::testing_support::FakeDialogs;
using tarn::testing_support::listedCycles;
using tarn::testing_support::stampOf;
using tarn::testing_support::WindowFixture;
using tarn::testing_support::writeCapture;
using tarn::testing_support::writeList;

namespace {

// Stands for the user's answer in the fake chooser. The paths keep the order given here, so tests
// can hand them over unsorted and leave the sorting to the command under test.
CaptureChoice chosen(const QStringList& files) {
    return {CaptureChoice::Outcome::Chosen, files};
}

// The reception times of the stored records, in table order.
std::vector<std::string> storedStamps(const WindowFixture& f) {
    std::vector<std::string> stamps;
    // Record numbers run from 1 up to and including recordCount(), so an empty table gives an
    // empty vector.
    for (int r = 1; r <= f.state->records.recordCount(); ++r) {
        stamps.push_back(f.state->records.entry(r).rxTime);
    }
    return stamps;
}

// The second argument is a count, not an end: stampsFrom(2, 3) gives the stamps of cycles 2, 3 and
// 4. Compared with storedStamps() it checks the number of records, their order and that nothing is
// left from an earlier batch, all in one.
std::vector<std::string> stampsFrom(int first, int count) {
    std::vector<std::string> stamps;
    for (int n = first; n < first + count; ++n) {
        stamps.push_back(stampOf(n));
    }
    return stamps;
}

// Found by object name, and the tests use the pointer without a null check, so the name here must
// stay the same as the one the window gives its action.
QAction* openAction(const WindowFixture& f) {
    return f.window->findChild<QAction*>(u"MenuFileOpen"_s);
}

QList<QUrl> fileUrls(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

// The answers to the two events are kept apart because dragAndDrop() sends the drop even after a
// refused drag.
struct DragOutcome {
    bool entered;
    bool dropped;
};

// A drag of `data` over the window and its drop, as the window system delivers them.
DragOutcome dragAndDrop(QWidget* window, const QMimeData& data) {
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Cleared before sending, here and for the drop, so that isAccepted() afterwards can only be
    // true if a handler said so.
    enter.setAccepted(false);
    QApplication::sendEvent(window, &enter);
    // Sent whatever became of the drag, which a window system would not do. The drop handler
    // therefore has to refuse on its own and cannot lean on the earlier refusal.
    QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(window, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

DragOutcome dropFiles(QWidget* window, const QStringList& paths) {
    // The data dies when this function returns, while the dropped files are decoded later from the
    // event loop. The window must have taken the paths out of it by then.
    QMimeData data;
    data.setUrls(fileUrls(paths));
    return dragAndDrop(window, data);
}

QMenu* recentMenu(const WindowFixture& f) {
    return f.window->findChild<QMenu*>(u"MenuFileRecent"_s);
}

// The items of File -> "Open Recent" as the user sees them when the menu opens.
QStringList recentItems(const WindowFixture& f) {
    QMenu* menu = recentMenu(f);
    // popup() returns at once, unlike exec(), and emits aboutToShow first, so items that are
    // brought up to date at that moment are already right when they are read below.
    menu->popup(QPoint(0, 0));
    QStringList texts;
    for (const QAction* item : menu->actions()) {
        texts.append(item->text());
    }
    // Closed again so that the open popup does not catch the keys and clicks of later steps.
    menu->hide();
    return texts;
}

// Opens and closes the menu first, so that the item found is the one a user would see now. The
// index counts from 0 while the texts count from 1: index 0 is the item "&1".
QAction* recentItem(const WindowFixture& f, int index) {
    recentItems(f);
    return f.window->findChild<QAction*>(u"MenuFileRecent(%1)"_s.arg(index));
}

// Runs `action` at the first moment the running command lets pending events through.
void atNextEvents(QObject* context, std::function<void()> action) {
    // The queued connection posts the call instead of making it, so this must come before the
    // command that is to be interrupted. The tests' lambdas capture locals by reference, which
    // holds because the command lets events through before it returns.
    QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

}  // namespace

// Each test builds its own window and feeds it through one of two kinds of entry.
// openChosenCaptures() takes dialogs.nextChoice and has decoded the batch when it returns;
// openFiles(), a drop and a recent item only put the batch in line, so processEvents() has to run
// before the results are checked. The cycles written to the captures are numbered, and their
// stamps tell which files were decoded and in what order. A slot ending in _data supplies the rows
// for the slot of the same name.
class OpenCommandTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. The C locale keeps number
    // formatting the same on every machine.
    void init() { QLocale::setDefault(QLocale::c()); }

    // Every batch goes into the archive once: the samples twice and the frame list once leave
    // 16 records, exported in time order as the CSV lines of the same captures.
    void batchesAddToTheArchiveOnce() {
        QTemporaryDir dir;
        const QString archivePath = dir.filePath(u"archive.sqlite"_s);
        QFile conf(dir.filePath(u"conf.ini"_s));
        // The file is written and closed before the fixture is built on this directory, so the
        // archive path is complete when the window starts.
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("ARCHIVE_PATH=" + QFile::encodeName(archivePath) + "\n");
        conf.close();
        const QString a = u"" TARN_SAMPLES_DIR "/tarn6-2026-03-14-a.kss"_s;
        const QString b = u"" TARN_SAMPLES_DIR "/tarn6-2026-03-14-b.kss"_s;
        const QString list = u"" TARN_SAMPLES_DIR "/tarn6-2026-11-30-satnogs.csv"_s;
        const struct {
            QStringList captures;
            // Compared with the end of the status text. It starts with " - " where it is the first
            // remark after the path, and with "; " where another remark comes before it.
            const char* summary;
        } batches[] = {
            {{a, b}, " - 10 records archived, 0 already there"},
            {{b, a}, " - 0 records archived, 10 already there"},
            {{list}, "; 6 records archived, 0 already there"},  // after "1 line not understood"
        };
        {
            // The window lives only in this block, so the archive opened below shows what has
            // stayed in the database after the window is gone.
            WindowFixture f(dir.path());
            for (const auto& batch : batches) {
                f.dialogs.nextChoice = chosen(batch.captures);
                f.window->openChosenCaptures();
                QVERIFY2(f.statusText().endsWith(QString::fromLatin1(batch.summary)),
                         qPrintable(f.statusText()));
            }
        }
        tarn::archive::Archive archive(QFile::encodeName(archivePath).toStdString(), {});
        // 10 from the first batch, 0 from the same pair in the other order, 6 from the list.
        QCOMPARE(archive.recordCount({}, std::nullopt), std::uint64_t{16});
        std::ostringstream exported;
        tarn::CsvStreamWriter writer(exported, '.');
        tarn::archive::exportRecords(archive, {}, std::nullopt, writer);
        // The same captures as batches of their own, in time order: a and b, then the list.
        std::ostringstream expected;
        tarn::CsvStreamWriter lines(expected, '.');
        // Only this writer gets its header by hand. The one above goes to exportRecords()
        // untouched, so the equal texts also show that the export writes the header itself.
        lines.writeHeader();
        // One decoder serves both captures because they were one batch, and what it holds carries
        // over from a to b. The list was a batch of its own and gets a fresh decoder.
        tarn::CaptureDecoder decoder;
        for (const QString& capture : {a, b}) {
            tarn::decodeFile(QFile::encodeName(capture).toStdString(), decoder, lines);
        }
        tarn::CaptureDecoder listDecoder;
        tarn::decodeFile(QFile::encodeName(list).toStdString(), listDecoder, lines);
        lines.finish();
        QCOMPARE(exported.str(), expected.str());
    }

    void twoFilesThenCancelDecodesThemAgain() {
        QTemporaryDir dir;
        const QString a = writeCapture(dir.path(), u"a.kss"_s, cycles(0, 3));
        const QString b = writeCapture(dir.path(), u"b.kss"_s, cycles(3, 4));
        WindowFixture f;
        // Handed over in reverse. File a holds cycles 0 to 2 and b holds 3 to 6, so stamps 0 to 6
        // in table order show that a was decoded first.
        f.dialogs.nextChoice = chosen({b, a});
        f.window->openChosenCaptures();
        QCOMPARE(f.state->captureList, (std::vector<std::string>{bytesOf(a), bytesOf(b)}));
        QCOMPARE(storedStamps(f), stampsFrom(0, 7));
        QCOMPARE(f.statusText(), b);
        QCOMPARE(f.state->currentFile, bytesOf(b));
        QCOMPARE(f.counter(), u"#1 / 7"_s);

        f.dialogs.nextChoice = {CaptureChoice::Outcome::Cancelled, {}};
        f.window->openChosenCaptures();
        QCOMPARE(f.dialogs.chooserShown, 2);
        QCOMPARE(f.state->captureList, (std::vector<std::string>{bytesOf(a), bytesOf(b)}));
        // Still 7 records and not 14: the table is emptied before the previous list is decoded
        // again.
        QCOMPARE(storedStamps(f), stampsFrom(0, 7));
        QVERIFY(f.statusText().endsWith(b));
        QCOMPARE(f.state->currentFile, bytesOf(b));
        QVERIFY(f.dialogs.messages.empty());
        QVERIFY(openAction(f)->isEnabled());
    }

    void cancellingTheFirstOpenDecodesNothing() {
        WindowFixture f;
        f.dialogs.nextChoice = {CaptureChoice::Outcome::Cancelled, {}};
        f.window->openChosenCaptures();
        QCOMPARE(f.dialogs.chooserShown, 1);
        QCOMPARE(f.state->records.recordCount(), 0);
        QVERIFY(f.state->currentFile.empty());
        QVERIFY(f.state->captureList.empty());
        QVERIFY(f.statusText().isEmpty());
        // The bound is inclusive: fields 0 to kChannelCount are checked, one more than the
        // constant says.
        for (int i = 0; i <= tarn::kChannelCount; ++i) {
            QVERIFY(f.text1(i)->text().isEmpty());
        }
        QVERIFY(openAction(f)->isEnabled());
    }

    void sortOrderFeedsTheBatch_data() {
        QTest::addColumn<QStringList>("given");     // in the chooser's order
        QTest::addColumn<QStringList>("expected");  // in the order of decoding
        // With case taken into account the capitals would come first, giving A, C, b. This row
        // fails if the comparison stops ignoring case.
        QTest::newRow("letter case ignored") << QStringList{u"b.kss"_s, u"A.kss"_s, u"C.kss"_s}
                                             << QStringList{u"A.kss"_s, u"b.kss"_s, u"C.kss"_s};
        // The first difference decides: "1" before "2" puts pass10 ahead of pass2, and "." before
        // "0" puts pass1.kss ahead of pass10.kss. A sort by numeric value would put pass2 in the
        // middle.
        QTest::newRow("digits compared as characters")
            << QStringList{u"pass2.kss"_s, u"pass10.kss"_s, u"pass1.kss"_s}
            << QStringList{u"pass1.kss"_s, u"pass10.kss"_s, u"pass2.kss"_s};
        QTest::newRow("one file") << QStringList{u"only.kss"_s} << QStringList{u"only.kss"_s};
    }
    void sortOrderFeedsTheBatch() {
        QFETCH(QStringList, given);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        // The file that is to be decoded k-th holds the cycle numbered k.
        QStringList paths;
        for (const QString& name : given) {
            // In the first row b.kss is written first but holds cycle 1, since it is second in
            // `expected`, and A.kss holds cycle 0. Stamps 0, 1, 2 in the table then prove the
            // order of decoding itself, not just the order of captureList. Each given name must
            // also be in `expected`, or indexOf() gives -1.
            paths.append(writeCapture(dir.path(), name,
                                      cycles(static_cast<int>(expected.indexOf(name)), 1)));
        }
        WindowFixture f;
        f.dialogs.nextChoice = chosen(paths);
        f.window->openChosenCaptures();
        std::vector<std::string> list;
        for (const QString& name : expected) {
            list.push_back(bytesOf(dir.filePath(name)));
        }
        QCOMPARE(f.state->captureList, list);
        QCOMPARE(storedStamps(f), stampsFrom(0, static_cast<int>(expected.size())));
        QCOMPARE(f.statusText(), dir.filePath(expected.back()));
    }

    void unreadableEntryBetweenTwoGoodOnes_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        // The wording comes from strerror(), so the test follows whatever the C library of the
        // machine says. The rows for the FIFO and the device have a fixed text instead, with
        // EINVAL as the number.
        QTest::newRow("missing file")
            << u"missing"_s << ENOENT << QString::fromLocal8Bit(std::strerror(ENOENT));
        QTest::newRow("directory")
            << u"directory"_s << EISDIR << QString::fromLocal8Bit(std::strerror(EISDIR));
        // Opened without waiting for a writer, and refused at once.
        QTest::newRow("FIFO") << u"fifo"_s << EINVAL << u"Not a regular file"_s;
        QTest::newRow("device") << u"device"_s << EINVAL << u"Not a regular file"_s;
    }
    void unreadableEntryBetweenTwoGoodOnes() {
        QFETCH(QString, kind);
        QFETCH(int, number);
        QFETCH(QString, description);
        QTemporaryDir dir;
        const QString a = writeCapture(dir.path(), u"a.kss"_s, cycles(0, 2));
        const QString c = writeCapture(dir.path(), u"c.kss"_s, cycles(2, 3));
        // Making a device node needs privileges a test run does not have, so this row uses one
        // that is already there.
        const QString b = kind == u"device"_s ? u"/dev/null"_s : dir.filePath(u"b.kss"_s);
        if (kind == u"directory"_s) {
            QVERIFY(QDir(dir.path()).mkdir(u"b.kss"_s));
        } else if (kind == u"fifo"_s) {
            // Nothing ever opens the writing end, so a plain blocking open for reading would hang
            // the test at this file.
            QCOMPARE(::mkfifo(bytesOf(b).c_str(), 0600), 0);
        }
        WindowFixture f;
        f.dialogs.nextChoice = chosen({c, b, a});
        f.window->openChosenCaptures();

        // One unreadable file gives one box, and the batch goes on after it.
        QCOMPARE(f.dialogs.messages.size(), std::size_t{1});
        const FakeDialogs::Message& box = f.dialogs.messages.front();
        QCOMPARE(box.kind, FakeDialogs::Message::Kind::OpenError);
        // Compared in full, so the spacing and the line ends count too. With ENOENT as 2, the
        // missing file's message has "Error # 2" on its second line and the system's description
        // on the third.
        QCOMPARE(box.text, u"The following error with "_s + b + u" occured: \r\nError # "_s +
                               QString::number(number) + u"\r\n"_s + description);
        // The 2 records of a and the 3 of c follow each other without a gap, so the file that
        // failed leaves no trace in the table.
        QCOMPARE(storedStamps(f), stampsFrom(0, 5));
        QCOMPARE(f.statusText(), c);
        QCOMPARE(f.state->currentFile, bytesOf(c));
        QVERIFY(openAction(f)->isEnabled());
    }

    // After a batch, all that the window shows comes from it: a batch that read nothing shows
    // the empty state, and no export is named after a file that could not be read.
    void aBatchThatReadNothingShowsNothingOfTheLastOne_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << u"missing"_s;
        QTest::newRow("directory") << u"directory"_s;
        QTest::newRow("FIFO") << u"fifo"_s;
    }
    void aBatchThatReadNothingShowsNothingOfTheLastOne() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString good = writeCapture(dir.path(), u"good.kss"_s, cycles(0, 5));
        const QString bad = dir.filePath(u"bad.kss"_s);
        if (kind == u"directory"_s) {
            QVERIFY(QDir(dir.path()).mkdir(u"bad.kss"_s));
        } else if (kind == u"fifo"_s) {
            QCOMPARE(::mkfifo(bytesOf(bad).c_str(), 0600), 0);
        }
        WindowFixture f;
        f.dialogs.nextChoice = chosen({good});
        f.window->openChosenCaptures();
        QCOMPARE(f.counter(), u"#1 / 5"_s);
        // Moves away from the first record, so that a position or label left over from this batch
        // would show after the next one.
        f.scrollTo(4);

        f.dialogs.nextChoice = chosen({bad});
        f.window->openChosenCaptures();
        QCOMPARE(f.dialogs.messages.size(), std::size_t{1});
        QCOMPARE(f.counter(), u"#0 / 0"_s);
        QCOMPARE(f.chart().rowCount(), 0);
        QVERIFY(f.label7().isEmpty());
        QVERIFY(f.label3().isEmpty());
        QVERIFY(!f.hScroll1()->isEnabled());
        // Taken after the failed batch and before the export commands, then compared at the end:
        // no command may leave a file under any name. QDir::System makes the FIFO of the third row
        // appear in the listing as well.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System);
        // The three commands have the same signature, so their member pointers fit in one list.
        // The call below needs its parentheses because a function call binds tighter than ->*.
        const auto exports = {&tarn::MainWindow::writeCsv, &tarn::MainWindow::writeTlmReport,
                              &tarn::MainWindow::savePicture};
        for (const auto command : exports) {
            (f.window.get()->*command)();
            QCOMPARE(f.statusText(), u"no capture was read, so there is nothing to write"_s);
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System), before);
    }

    // A capture that could not be read at the end of a batch does not name the exports of the
    // records that the batch's other captures gave.
    void exportsAreNamedAfterTheLastCaptureRead() {
        QTemporaryDir dir;
        const QString good = writeCapture(dir.path(), u"a.kss"_s, cycles(0, 2));
        const QString missing = dir.filePath(u"z.kss"_s);
        WindowFixture f;
        f.dialogs.nextChoice = chosen({missing, good});
        f.window->openChosenCaptures();
        // currentFile follows the list and not the reading: it names z.kss although nothing came
        // from it. The name of an export therefore cannot be taken from currentFile alone.
        QCOMPARE(f.state->currentFile, bytesOf(missing));
        QCOMPARE(f.counter(), u"#1 / 2"_s);
        f.window->writeCsv();
        QCOMPARE(f.statusText(), dir.filePath(u"a.csv"_s) + u" has been written"_s);
        QVERIFY(!QFile::exists(dir.filePath(u"z.csv"_s)));
    }

    // The same after a live session: an open cancelled before any choice shows the empty
    // state, not the session's records.
    void cancellingTheFirstOpenAfterRecordsShowsTheEmptyState() {
        WindowFixture f;
        // These records come from the fixture and not from a batch, so there is no earlier list
        // for a cancelled chooser to go back to, and the table has to be emptied all the same.
        f.fillRecords(3);
        f.window->showFirstChannel();
        QCOMPARE(f.counter(), u"#1 / 3"_s);
        f.dialogs.nextChoice = {CaptureChoice::Outcome::Cancelled, {}};
        f.window->openChosenCaptures();
        QCOMPARE(f.counter(), u"#0 / 0"_s);
        QCOMPARE(f.chart().rowCount(), 0);
        QVERIFY(f.label7().isEmpty());
    }

    void pathsKeepTheirCharacters() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"Überflug"_s));
        // The path has non-ASCII letters in both the directory and the file name. It is checked as
        // a QString in the status text and as encoded bytes in currentFile, so a loss in either
        // conversion shows.
        const QString path =
            writeCapture(QDir(dir.filePath(u"Überflug"_s)), u"paß-ä.kss"_s, cycles(0, 1));
        WindowFixture f;
        f.dialogs.nextChoice = chosen({path});
        f.window->openChosenCaptures();
        QCOMPARE(f.statusText(), path);
        QCOMPARE(f.state->currentFile, bytesOf(path));
        QCOMPARE(f.state->records.recordCount(), 1);
        QVERIFY(f.dialogs.messages.empty());
    }

    void secondOpenRefusedWhileABatchRuns() {
        QTemporaryDir dir;
        const QString a = writeCapture(dir.path(), u"a.kss"_s, cycles(0, 2));
        const QString b = writeCapture(dir.path(), u"b.kss"_s, cycles(2, 2));
        // Holds cycle 9, which occurs in neither a nor b, so its stamp would stand out if this
        // file were decoded.
        const QString other = writeCapture(dir.path(), u"other.kss"_s, cycles(9, 1));
        WindowFixture f;
        f.dialogs.nextChoice = chosen({a, b});
        bool ran = false;
        // This flag and the two below start with the value that fails the checks, so a lambda that
        // never ran could not pass for a refusal.
        bool menuItemEnabled = true;
        DragOutcome drop{true, true};
        atNextEvents(f.window.get(), [&] {
            ran = true;
            menuItemEnabled = openAction(f)->isEnabled();
            // trigger() does nothing on a disabled action. The direct call after it goes round the
            // action and meets the command's own check, and the drop tries the third way in.
            openAction(f)->trigger();
            f.window->openChosenCaptures();
            drop = dropFiles(f.window.get(), {other});
        });
        f.window->openChosenCaptures();
        QVERIFY(ran);
        QVERIFY(!menuItemEnabled);
        // Only the outer open reached the chooser; both attempts from inside the batch were turned
        // away before it.
        QCOMPARE(f.dialogs.chooserShown, 1);
        QVERIFY(!drop.entered);
        QVERIFY(!drop.dropped);
        QVERIFY(openAction(f)->isEnabled());
        // Nothing was left waiting either.
        QCoreApplication::processEvents();
        // Events have been processed once more by now, so a refused open that had merely been put
        // off would have replaced this list.
        QCOMPARE(f.state->captureList, (std::vector<std::string>{bytesOf(a), bytesOf(b)}));
        QCOMPARE(storedStamps(f), stampsFrom(0, 4));
    }

    void endingTheProgramEndsTheBatchAfterTheFileBeingDecoded_data() {
        QTest::addColumn<bool>("closeBox");  // false: "Exit"
        QTest::newRow("Exit") << false;
        QTest::newRow("the close box") << true;
    }
    void endingTheProgramEndsTheBatchAfterTheFileBeingDecoded() {
        QFETCH(bool, closeBox);
        QTemporaryDir dir;
        const QString a = writeCapture(dir.path(), u"a.kss"_s, cycles(0, 2));
        const QString b = writeCapture(dir.path(), u"b.kss"_s, cycles(2, 2));
        const QString c = writeCapture(dir.path(), u"c.kss"_s, cycles(4, 2));
        WindowFixture f;
        // Gives the program a second window, whose fate tells ending the program apart from merely
        // stopping the batch.
        f.window->showAbout();
        QVERIFY(WindowFixture::aboutWindow() != nullptr);
        f.dialogs.nextChoice = chosen({a, b, c});
        // Chosen while the batch lets events through.
        atNextEvents(f.window.get(), [&] {
            // Both branches of the conditional must have the same type. close() returns a bool, so
            // its result is cast to void to match exitProgram().
            closeBox ? static_cast<void>(f.window->close()) : f.window->exitProgram();
        });
        f.window->openChosenCaptures();
        // Of the six cycles only 0 and 1 are stored: a is still decoded to its end, b and c are
        // not begun.
        QCOMPARE(storedStamps(f), stampsFrom(0, 2));
        QCOMPARE(f.state->currentFile, bytesOf(a));
        QVERIFY(openAction(f)->isEnabled());
        QVERIFY2(WindowFixture::aboutWindow() == nullptr, "the program ends, its windows close");
    }

    // The counterpart of the test above: the same close() with no batch running must not take the
    // About window with it.
    void theCloseBoxOutsideABatchLeavesTheAboutWindowOpen() {
        WindowFixture f;
        f.window->showAbout();
        f.window->close();
        QVERIFY(WindowFixture::aboutWindow() != nullptr);
    }

    void otherCommandsRunBetweenTwoFiles() {
        QTemporaryDir dir;
        const QString a = writeCapture(dir.path(), u"a.kss"_s, cycles(0, 2));
        const QString b = writeCapture(dir.path(), u"b.kss"_s, cycles(2, 2));
        WindowFixture f;
        f.dialogs.nextChoice = chosen({a, b});
        // Starts at -1 because 0 is the expected answer; a lambda that never ran would otherwise
        // pass.
        int shownWhenRun = -1;
        atNextEvents(f.window.get(), [&] {
            shownWhenRun = f.state->records.recordCount();
            // Changes what the window shows in the middle of the batch. The remaining files must
            // still be stored, and the last path must still end up in the status text.
            f.window->showChannelChart(5);
        });
        f.window->openChosenCaptures();
        // Before the first file: the emptied table; the batch then goes on as usual.
        QCOMPARE(shownWhenRun, 0);
        QCOMPARE(f.state->records.recordCount(), 4);
        QCOMPARE(f.statusText(), b);
    }

    void fullTableIsReported_data() {
        QTest::addColumn<QList<int>>("cyclesPerFile");
        QTest::addColumn<QString>("ending");  // after the last path; empty: the path alone
        // The table takes 1000 records. The first file stores 600, the second 400 more, and its
        // other 200 are counted as not stored.
        QTest::newRow("two files of 600")
            << QList<int>{600, 600} << u" - 1000 records kept, 200 not stored: the table is full"_s;
        QTest::newRow("one cycle too many")
            << QList<int>{1001} << u" - 1000 records kept, 1 not stored: the table is full"_s;
        // 400 and 600 fill the table to its last place, but nothing is turned away, so no remark
        // follows. The remark depends on lost records and not on a full table.
        QTest::newRow("exactly full") << QList<int>{400, 600} << QString();
        QTest::newRow("room left") << QList<int>{10, 20} << QString();
    }
    void fullTableIsReported() {
        QFETCH(QList<int>, cyclesPerFile);
        QFETCH(QString, ending);
        QTemporaryDir dir;
        QStringList paths;
        int first = 0;
        for (const int count : cyclesPerFile) {
            // The numbering runs on from file to file: with 600 and 600 the first holds cycles 0
            // to 599 and the second 600 to 1199. After the loop `first` is the total, which is
            // used below for the expected count.
            paths.append(
                writeCapture(dir.path(), u"pass%1.kss"_s.arg(paths.size()), cycles(first, count)));
            first += count;
        }
        WindowFixture f;
        f.dialogs.nextChoice = chosen(paths);
        f.window->openChosenCaptures();
        QCOMPARE(f.state->records.recordCount(), std::min(first, 1000));
        QCOMPARE(f.statusText(), paths.back() + ending);

        // The next batch counts anew.
        const QString small = writeCapture(dir.path(), u"small.kss"_s, cycles(0, 2));
        f.dialogs.nextChoice = chosen({small});
        f.window->openChosenCaptures();
        // The path alone: neither the records nor the count of those not stored is carried over
        // from the full batch.
        QCOMPARE(f.statusText(), small);
    }

    void batchWithoutRecordsSaysWhy_data() {
        using tarn::capture::CaptureBuilder;
        using tarn::capture::plainFrame;
        using tarn::capture::textTimeStampFrame;
        QTest::addColumn<QList<QByteArray>>("captures");  // empty entry: a missing file
        QTest::addColumn<QString>("why");                 // after the last path and " - "
        // The QByteArray constructor copies the bytes, so the rows do not depend on the builders,
        // which end with this function.
        const auto bytes = [](const CaptureBuilder& capture) {
            return QByteArray(reinterpret_cast<const char*>(capture.bytes().data()),
                              static_cast<qsizetype>(capture.bytes().size()));
        };
        CaptureBuilder chatter;
        chatter.frame(textTimeStampFrame("2026-03-14 10:00:00")).frame(plainFrame("CQ CQ"));
        const std::array<std::uint8_t, 4> payload{1, 2, 3, 4};
        CaptureBuilder halfCycle;
        // The capture ends after subframes 0 and 1. The expected text counts both frames as
        // telemetry but reports no dropped cycle, unlike the one for brokenCycles.
        halfCycle.subframe("QZ7RA", "CQ", 0, payload).subframe("QZ7RA", "CQ", 1, payload);
        CaptureBuilder brokenCycles;
        // Three telemetry subframes and one plain frame make the 4 frames of the message. The
        // sequence 0, 3, 3 never completes a cycle, and two incomplete ones are reported as
        // dropped.
        brokenCycles.subframe("QZ7RA", "CQ", 0, payload)
            .subframe("QZ7RA", "CQ", 3, payload)
            .subframe("QZ7RA", "CQ", 3, payload)
            .frame(plainFrame("CQ"));

        QTest::newRow("frames, none of them telemetry")
            << QList<QByteArray>{bytes(chatter)}
            << u"no telemetry cycle in 1 capture: 2 frames, 0 telemetry frames"_s;
        // The counts are summed over the batch: two captures of 2 frames each give 4.
        QTest::newRow("two captures of frames")
            << QList<QByteArray>{bytes(chatter), bytes(chatter)}
            << u"no telemetry cycle in 2 captures: 4 frames, 0 telemetry frames"_s;
        QTest::newRow("no KISS frame")
            << QList<QByteArray>{QByteArray("hello")} << u"no KISS frame in 1 capture: 5 bytes"_s;
        QTest::newRow("an empty capture")
            << QList<QByteArray>{QByteArray("")} << u"no KISS frame in 1 capture: 0 bytes"_s;
        QTest::newRow("half a cycle")
            << QList<QByteArray>{bytes(halfCycle)}
            << u"no complete telemetry cycle in 1 capture: 2 frames, 2 telemetry frames"_s;
        QTest::newRow("cycles that broke off")
            << QList<QByteArray>{bytes(brokenCycles)}
            << u"no complete telemetry cycle in 1 capture: 4 frames, 3 telemetry frames, "
               u"2 incomplete cycles dropped"_s;
        // A capture that could not be read is left out of the count, so the message speaks of 1
        // capture although 2 were chosen.
        QTest::newRow("a missing capture beside one of frames")
            << QList<QByteArray>{bytes(chatter), QByteArray()}
            << u"no telemetry cycle in 1 capture: 2 frames, 0 telemetry frames"_s;
        QTest::newRow("the only capture missing")
            << QList<QByteArray>{QByteArray()} << u"the capture could not be read"_s;
        QTest::newRow("both captures missing") << QList<QByteArray>{QByteArray(), QByteArray()}
                                               << u"none of the 2 captures could be read"_s;
    }
    void batchWithoutRecordsSaysWhy() {
        QFETCH(QList<QByteArray>, captures);
        QFETCH(QString, why);
        QTemporaryDir dir;
        QStringList paths;
        for (const QByteArray& content : captures) {
            const QString path = dir.filePath(u"pass%1.kss"_s.arg(paths.size()));
            // Null and empty must stay distinct here. QByteArray("") is empty but not null and
            // writes a file of 0 bytes, the "empty capture" row; QByteArray() is null and leaves
            // the file missing. A test with isEmpty() would turn the first into the second.
            if (!content.isNull()) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(content);
            }
            paths.append(path);
        }
        WindowFixture f;
        f.dialogs.nextChoice = chosen(paths);
        f.window->openChosenCaptures();
        QCOMPARE(f.state->records.recordCount(), 0);
        // paths.back() is named even where that file was missing, so the status text always starts
        // with the last path of the list.
        QCOMPARE(f.statusText(), paths.back() + u" - "_s + why);

        // A batch with records ends with the path alone.
        const QString good = writeCapture(dir.path(), u"good.kss"_s, cycles(0, 1));
        f.dialogs.nextChoice = chosen({good});
        f.window->openChosenCaptures();
        QCOMPARE(f.statusText(), good);
    }

    void cancellingTheFirstOpenSaysNothing() {
        WindowFixture f;
        f.dialogs.nextChoice = {CaptureChoice::Outcome::Cancelled, {}};
        f.window->openChosenCaptures();
        QVERIFY(f.statusText().isEmpty());
    }

    void openKeyDuringABatchSaysWhyNothingOpens() {
        QTemporaryDir dir;
        const QString a = writeCapture(dir.path(), u"a.kss"_s, cycles(0, 2));
        const QString b = writeCapture(dir.path(), u"b.kss"_s, cycles(2, 2));
        WindowFixture f;
        f.window->activateWindow();
        // Qt matches a shortcut only in the active window, so without this wait the key could go
        // unnoticed.
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.dialogs.nextChoice = chosen({a, b});
        QString said;
        atNextEvents(f.window.get(), [&] {
            QTest::keyClick(f.window.get(), Qt::Key_O, Qt::ControlModifier);
            // Read at once, because the batch goes on after this lambda and writes its own status
            // text over the message.
            said = f.statusText();
        });
        f.window->openChosenCaptures();
        // The refusal is appended to the path of a, the first file of the batch, which the status
        // text already shows at this moment.
        QCOMPARE(said, a + u" - a batch is being decoded: open again when it has ended"_s);
        QCOMPARE(f.dialogs.chooserShown, 1);
        // The batch went on, and the key opens the chooser again after it.
        QCOMPARE(storedStamps(f), stampsFrom(0, 4));
        QCOMPARE(f.statusText(), b);
        f.dialogs.nextChoice = {CaptureChoice::Outcome::Cancelled, {}};
        QTest::keyClick(f.window.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(f.dialogs.chooserShown, 2);
    }

    void focusOnTheRecordBarAfterABatch_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("counter");
        QTest::newRow("Right") << int(Qt::Key_Right) << u"#2 / 10"_s;
        // A page is a single record, so Page Down goes as far as Right does: from 1 to 2.
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << u"#2 / 10"_s;
        QTest::newRow("End") << int(Qt::Key_End) << u"#10 / 10"_s;
    }
    void focusOnTheRecordBarAfterABatch() {
        QFETCH(int, key);
        QFETCH(QString, counter);
        WindowFixture f;
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        // Where a click before the batch left it.
        f.command1()->setFocus();
        f.dialogs.nextChoice = chosen({u"" TARN_SAMPLES_DIR "/tarn6-2026-03-14-a.kss"_s,
                                       u"" TARN_SAMPLES_DIR "/tarn6-2026-03-14-b.kss"_s});
        f.window->openChosenCaptures();
        QCOMPARE(QApplication::focusWidget(), f.hScroll1());
        QCOMPARE(f.counter(), u"#1 / 10"_s);
        // Sent to whichever widget has the focus and not to the scroll bar by name, so the counter
        // moves only if a user's key press would move it too.
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
        QCOMPARE(f.counter(), counter);
    }

    void focusStaysWhenABatchGivesNoRecord() {
        QTemporaryDir dir;
        WindowFixture f;
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.command1()->setFocus();
        f.dialogs.nextChoice = chosen({dir.filePath(u"missing.kss"_s)});
        f.window->openChosenCaptures();
        QVERIFY(!f.hScroll1()->hasFocus());
        // With no record there is nothing to scroll through, and the focus must stay on the button
        // instead of being taken away.
        QCOMPARE(QApplication::focusWidget(), f.command1());
    }

    void droppedFilesAreOpenedLikeChosenOnes() {
        QTemporaryDir dir;
        const QString a = writeCapture(dir.path(), u"a.kss"_s, cycles(0, 2));
        const QString c = writeCapture(dir.path(), u"c.kss"_s, cycles(2, 3));
        WindowFixture f;
        // Nine records that have to be gone afterwards: the check below expects exactly the 5 of
        // the dropped files.
        f.fillRecords(9);
        f.window->showFirstChannel();
        const DragOutcome drop = dropFiles(f.window.get(), {c, a});
        QVERIFY(drop.entered);
        QVERIFY(drop.dropped);
        // Decoded once the drop has ended.
        QVERIFY(!openAction(f)->isEnabled());
        QCoreApplication::processEvents();
        QVERIFY(openAction(f)->isEnabled());
        QCOMPARE(f.state->captureList, (std::vector<std::string>{bytesOf(a), bytesOf(c)}));
        QCOMPARE(storedStamps(f), stampsFrom(0, 5));
        QCOMPARE(f.statusText(), c);
        QCOMPARE(f.state->currentFile, bytesOf(c));
        QCOMPARE(f.dialogs.chooserShown, 0);

        // The dropped files are the list that a cancelled chooser decodes again.
        f.dialogs.nextChoice = {CaptureChoice::Outcome::Cancelled, {}};
        f.window->openChosenCaptures();
        QCOMPARE(storedStamps(f), stampsFrom(0, 5));
        QCOMPARE(f.statusText(), c);
    }

    void dropsWithoutLocalFilesAreRefused_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("text");
        // A URL alone is not enough: this one does not name a local file. The other row has a text
        // that looks like a path but carries no URL.
        QTest::newRow("a web address")
            << QList<QUrl>{QUrl(u"https://example.org/a.kss"_s)} << QString();
        QTest::newRow("text only") << QList<QUrl>{} << u"/tmp/a.kss"_s;
    }
    void dropsWithoutLocalFilesAreRefused() {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, text);
        WindowFixture f;
        QMimeData data;
        // Each format is set only if the row has it, so the text row offers no URL list at all,
        // not even an empty one.
        if (!urls.isEmpty()) {
            data.setUrls(urls);
        }
        if (!text.isEmpty()) {
            data.setText(text);
        }
        const DragOutcome drop = dragAndDrop(f.window.get(), data);
        QVERIFY(!drop.entered);
        QVERIFY(!drop.dropped);
        QCoreApplication::processEvents();
        QVERIFY(f.state->captureList.empty());
        QVERIFY(openAction(f)->isEnabled());
    }

    void frameListsAreDecodedLikeCaptures_data() {
        QTest::addColumn<QStringList>("files");  // "k": a capture, "l": a list; then a count
        QTest::addColumn<QString>("ending");     // after the last path; empty: the path alone
        // Each list has its header line, which is not understood.
        QTest::newRow("one list") << QStringList{u"l3"_s} << u" - 1 line not understood"_s;
        QTest::newRow("a list between two captures")
            << QStringList{u"k2"_s, u"l3"_s, u"k1"_s} << u" - 1 line not understood"_s;
        QTest::newRow("two lists")
            << QStringList{u"l2"_s, u"l2"_s} << u" - 2 lines not understood"_s;
        QTest::newRow("captures only") << QStringList{u"k2"_s, u"k3"_s} << QString();
        // The capture fills the table and the list's one record finds no room, yet its header line
        // is still counted. The two remarks share one " - " and are joined by "; ".
        QTest::newRow("a full table and a list")
            << QStringList{u"k1000"_s, u"l1"_s}
            << u" - 1000 records kept, 1 not stored: the table is full; 1 line not understood"_s;
    }
    void frameListsAreDecodedLikeCaptures() {
        QFETCH(QStringList, files);
        QFETCH(QString, ending);
        QTemporaryDir dir;
        QStringList paths;
        int first = 0;
        for (const QString& file : files) {
            // "k1000" is a capture of 1000 cycles, "l3" a list of 3.
            const int count = file.mid(1).toInt();
            // Named so that the sorted list keeps the order of the table.
            const QString name = u"pass%1"_s.arg(paths.size());
            paths.append(file.startsWith(u'l')
                             ? writeList(dir.path(), name + u".csv"_s, listedCycles(first, count))
                             : writeCapture(dir.path(), name + u".kss"_s, cycles(first, count)));
            // Captures and lists share one numbering, so a single unbroken run of stamps is
            // expected whatever the mix.
            first += count;
        }
        WindowFixture f;
        f.dialogs.nextChoice = chosen(paths);
        f.window->openChosenCaptures();
        QVERIFY(f.dialogs.messages.empty());
        QCOMPARE(storedStamps(f), stampsFrom(0, std::min(first, 1000)));
        QCOMPARE(f.statusText(), paths.back() + ending);
        QCOMPARE(f.counter(), u"#1 / %1"_s.arg(std::min(first, 1000)));
    }

    void filesGivenAtStartUpAreDecodedLikeAChoice() {
        QTemporaryDir dir;
        const QString a = writeCapture(dir.path(), u"a.kss"_s, cycles(0, 2));
        const QString b = dir.filePath(u"b.kss"_s);  // missing
        const QString c = writeList(dir.path(), u"c.csv"_s, listedCycles(2, 3));
        const QStringList given{c, b, a};
        // The reference: the same files through the chooser in a window of their own. Its list,
        // status text and error message are what the start-up way must reproduce.
        WindowFixture byChooser;
        byChooser.dialogs.nextChoice = chosen(given);
        byChooser.window->openChosenCaptures();

        WindowFixture atStart;
        // Given unsorted, as to the chooser. The call itself decodes nothing; it only puts the
        // batch in line and disables the action.
        atStart.window->openFiles(given);
        // Decoded once the start-up has reached the event loop.
        QVERIFY(!openAction(atStart)->isEnabled());
        QCoreApplication::processEvents();
        QVERIFY(openAction(atStart)->isEnabled());
        QCOMPARE(atStart.dialogs.chooserShown, 0);
        QCOMPARE(atStart.state->captureList, byChooser.state->captureList);
        QCOMPARE(atStart.state->captureList,
                 (std::vector<std::string>{bytesOf(a), bytesOf(b), bytesOf(c)}));
        QCOMPARE(storedStamps(atStart), stampsFrom(0, 5));
        QCOMPARE(atStart.statusText(), byChooser.statusText());
        QCOMPARE(atStart.statusText(), c + u" - 1 line not understood"_s);
        QCOMPARE(atStart.dialogs.messages.size(), std::size_t{1});
        QCOMPARE(atStart.dialogs.messages.front().kind, FakeDialogs::Message::Kind::OpenError);
        QCOMPARE(atStart.dialogs.messages.front().text, byChooser.dialogs.messages.front().text);
        QVERIFY(atStart.dialogs.messages.front().text.startsWith(u"The following error with "_s +
                                                                 b + u" occured: "_s));

        // The given files are the list that a cancelled chooser decodes again.
        atStart.dialogs.nextChoice = {CaptureChoice::Outcome::Cancelled, {}};
        atStart.window->openChosenCaptures();
        QCOMPARE(storedStamps(atStart), stampsFrom(0, 5));
        // Decoding the list again meets the missing b.kss again, so it is reported a second time.
        QCOMPARE(atStart.dialogs.messages.size(), std::size_t{2});
    }

    void recentListsOutliveTheWindow() {
        QTemporaryDir dir;
        QTemporaryDir settings;
        // An "&" in a menu item's text would mark its shortcut key: the item shows it doubled.
        const QString a = writeCapture(dir.path(), u"a & z.kss"_s, cycles(0, 2));
        const QString shownA = QString(a).replace(u'&', u"&&"_s);
        const QString b = writeList(dir.path(), u"b.csv"_s, listedCycles(2, 1));
        const QString d = writeCapture(dir.path(), u"d.kss"_s, cycles(3, 1));
        const QString e = writeCapture(dir.path(), u"e.kss"_s, cycles(4, 1));
        {
            // The settings have a directory of their own, which the second fixture below is given
            // too. This window is destroyed at the end of the block, so the lists must have
            // reached the settings by then.
            WindowFixture f(QString(), settings.path());
            QVERIFY(!recentMenu(f)->menuAction()->isEnabled());
            f.dialogs.nextChoice = chosen({b, a});
            f.window->openChosenCaptures();
            QVERIFY(dropFiles(f.window.get(), {d}).dropped);
            // The batch has to run before the next open, which would be refused while this one is
            // still waiting.
            QCoreApplication::processEvents();
            f.window->openFiles({e});
            QCoreApplication::processEvents();
            // A cancelled chooser decodes the list again; the recent lists stay as they are.
            f.dialogs.nextChoice = {CaptureChoice::Outcome::Cancelled, {}};
            f.window->openChosenCaptures();
            // Chosen again: moved to the top, not listed twice.
            f.dialogs.nextChoice = chosen({a, b});
            f.window->openChosenCaptures();
            // Before the last choice the order was e, d, then a with b. Choosing a and b moves
            // that list to the top and leaves e ahead of d. It is recognised although the order of
            // the two files was turned round, and it is named after its first file in sorted
            // order.
            QCOMPARE(recentItems(f), (QStringList{u"&1 "_s + shownA + u" and 1 more"_s,
                                                  u"&2 "_s + e, u"&3 "_s + d}));
        }
        // Removed between the two runs: the next window must still show the item but keep it
        // disabled, since none of its captures exists.
        QVERIFY(QFile::remove(d));

        // The next run of the program.
        WindowFixture f(QString(), settings.path());
        QCOMPARE(recentItems(f),
                 (QStringList{u"&1 "_s + shownA + u" and 1 more"_s, u"&2 "_s + e, u"&3 "_s + d}));
        // The tool tip gives all the paths of the list, one to a line, with the "&" single, as no
        // shortcut key is marked there.
        QCOMPARE(recentItem(f, 0)->toolTip(), a + u'\n' + b);
        QVERIFY(recentItem(f, 0)->isEnabled());
        QVERIFY(recentItem(f, 1)->isEnabled());
        QVERIFY(!recentItem(f, 2)->isEnabled());

        // Like a drop, a recent item only puts its batch in line, so the events have to be
        // processed before the checks.
        recentItem(f, 1)->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(f.state->captureList, std::vector<std::string>{bytesOf(e)});
        QCOMPARE(storedStamps(f), stampsFrom(4, 1));
        QCOMPARE(f.statusText(), e);
        QCOMPARE(recentItems(f),
                 (QStringList{u"&1 "_s + e, u"&2 "_s + shownA + u" and 1 more"_s, u"&3 "_s + d}));
        // The item of a list with a capture that has gone still decodes what is left.
        recentItem(f, 1)->trigger();
        QCoreApplication::processEvents();
        // Opening e moved it to the top, so index 1 is now the list of a and b: cycles 0 and 1
        // from the capture and 2 from the frame list, whose header line gives the remark checked
        // next.
        QCOMPARE(storedStamps(f), stampsFrom(0, 3));
        QCOMPARE(f.statusText(), b + u" - 1 line not understood"_s);
    }

    void recentListsKeepTheLastEight() {
        QTemporaryDir dir;
        WindowFixture f;
        QStringList items;
        // Ten lists for eight places, so the two oldest must drop out.
        for (int n = 0; n < 10; ++n) {
            const QString path = writeCapture(dir.path(), u"pass%1.kss"_s.arg(n), cycles(n, 1));
            // Before the first open there is no list and the menu is disabled. From the second
            // round on it must be enabled again after the previous batch.
            QVERIFY(f.window->findChild<QMenu*>(u"MenuFileRecent"_s)->menuAction()->isEnabled() ==
                    (n > 0));
            f.window->openFiles({path});
            // No list can be chosen while a batch is waiting or running.
            QVERIFY(!recentMenu(f)->menuAction()->isEnabled());
            QCoreApplication::processEvents();
            items.prepend(path);
        }
        // The newest comes first, so pass9 down to pass2 stay, while pass1 and pass0 are gone.
        items = items.mid(0, 8);
        QStringList expected;
        for (qsizetype i = 0; i < items.size(); ++i) {
            // arg() fills in the number before the path is appended, so a "%" in the path could
            // not be taken for a place marker.
            expected.append(u"&%1 "_s.arg(i + 1) + items[i]);
        }
        QCOMPARE(recentItems(f), expected);
    }

    void ctrlOOpensTheChooser() {
        WindowFixture f;
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        // A cancelled answer limits the test to the shortcut, since no batch follows the chooser.
        f.dialogs.nextChoice = {CaptureChoice::Outcome::Cancelled, {}};
        QTest::keyClick(f.window.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(f.dialogs.chooserShown, 1);
    }
};

// Supplies main() with the application object that the widgets need. The include after it brings
// in the moc output for this class, which is required because a Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_MAIN(OpenCommandTest)
#include "open_command_test.moc"
