// The commands behind the menus and the picture button, wired end to end: the settings at
// start-up, the CSV and TLM exports from what the window shows, the window picture with the
// project's converter and without one, the record bar's keys, the shortcuts and the chart click.

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "tests/export/export_records.h"
#include "tests/support/run_program.h"
#include "tests/window/capture_files.h"
#include "tests/window/window_fixture.h"
#include "window/value_chart.h"
#include "window/window_texts.h"

using namespace Qt::StringLiterals;
using tarn::testing_support::cycles;
using tarn::testing_support::FakeDialogs;
using tarn::testing_support::listedCycles;
using tarn::testing_support::ProgramResult;
using tarn::testing_support::RunOptions;
using tarn::testing_support::runProgram;
using tarn::testing_support::WindowFixture;
using tarn::testing_support::writeCapture;
using tarn::testing_support::writeList;

namespace {

// A file that cannot be opened gives an empty array, just as an empty file does, so the result
// alone does not tell whether the file exists. The tests compare the status text or call an exists
// check where that difference matters.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// TARN_TEST_DATA_DIR has to be a string literal set by the build, since it is joined with the next
// literal by the preprocessor rules before QStringLiteral sees it. The bytes are read unconverted,
// so line ends and decimal signs count in the comparison.
QByteArray golden(const QString& name) {
    return contentOf(QStringLiteral(TARN_TEST_DATA_DIR "/exports/") + name);
}

// The file is opened without QIODevice::Text, so "\r\n" and bytes such as a byte order mark reach
// the disk as given. A failing QVERIFY or QCOMPARE leaves only this helper: the test is marked as
// failed, but its caller runs on.
void writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
}

// The window's state holds paths as bytes in the encoding of the file system, not as QString.
// Paths are converted here before they are assigned to or compared with that state.
std::string bytesOf(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Expected messages take the system's own wording from here, so that they are not tied to one C
// library's text for an error number.
QString strerrorText(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}

// An environment variable (PATH, HOME) set for as long as it lives; afterwards as it was, or
// unset if it was.
class EnvironmentVariable {
public:
    // The initialisers run before the body, so the old value is read before qputenv replaces it.
    // The pointer in name is kept, not the text, so the caller's string must outlive the object;
    // the tests pass literals.
    EnvironmentVariable(const char* name, const QByteArray& value)
        : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name_, value);
    }
    // Several of these objects in one test are undone in reverse order of declaration, also when a
    // failed check or a skip returns early from the test.
    ~EnvironmentVariable() {
        if (wasSet_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, possibly after someone else has set it, so
    // copying is ruled out.
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    const char* name_;
    // Kept beside the old value because qgetenv gives an empty array both for an unset variable
    // and for one set to nothing.
    bool wasSet_;
    QByteArray old_;
};

// A program directory holding the project's converter, as the installed program's has.
void addConverter(const QString& programDirectory) {
    // On Unix this makes a symbolic link, not a copy, so the program directory of the test is
    // cheap to set up and removing it leaves the built converter alone. As in writeText, a failure
    // here does not stop the calling test.
    QVERIFY(QFile::link(QStringLiteral(TARN_BIN_DIR "/nconvert"),
                        QDir(programDirectory).filePath(u"nconvert"_s)));
}

// The pixels of `area` in `image` that are dark: text and the borders of controls.
int darkPixels(const QImage& image, const QRect& area) {
    // Coordinates index the image directly. QRect's right() and bottom() are the last column and
    // row inside it, hence the "<=": an area with left 10 and width 5 has right 14 and gives five
    // columns.
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // A fully transparent pixel may still carry black as its colour, and its lightness of
            // 0 would count as dark; the alpha test leaves such pixels out. Lightness runs from 0
            // to 255, and 110 itself is no longer dark.
            if (colour.alpha() > 0 && colour.lightness() < 110) {
                ++dark;
            }
        }
    }
    return dark;
}

// Where a control lies in the client area.
QRect inClientArea(const WindowFixture& f, const QWidget* control) {
    // The test's pictures are of the central widget, so the rectangle is given relative to that
    // and not to the window, which has a menu bar as well. It can be used on an image as long as
    // one widget unit is one pixel.
    return QRect(control->mapTo(f.window->centralWidget(), QPoint(0, 0)), control->size());
}

}  // namespace

// Each test function with a partner ending in _data runs once for each row the partner adds. A
// test prepares its temporary directories, conf.ini and environment first and builds its
// WindowFixture last, because the settings are read at start-up. Windows and directories are not
// shared between rows; the default locale and the environment belong to the whole process, so they
// are reset by init() and by EnvironmentVariable.
class WindowCommandsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so a German
    // locale set by one row does not reach the next.
    void init() { QLocale::setDefault(QLocale::c()); }

    // -- Settings -------------------------------------------------------------------------

    void settingsAtStartUp_data() {
        QTest::addColumn<QByteArray>("confIni");  // empty: no conf.ini
        QTest::addColumn<bool>("buttonShown");
        QTest::addColumn<QString>("imagePath");  // "*" stands for the program directory
        QTest::newRow("no settings file") << QByteArray() << true << u"*/"_s;
        QTest::newRow("SCREENSHOT=no") << QByteArray("SCREENSHOT=no\r\n") << false << u"*/"_s;
        // The two lines name the same key in different case with opposite values, and the button
        // is expected to show: case does not matter in a key, and the later line wins. The last
        // line also has no line end and must still count.
        QTest::newRow("screenshot = yes")
            << QByteArray("SCREENSHOT=no\r\nscreenshot = yes") << true << u"*/"_s;
        // The blanks after the path must go while its capitals stay, and the line beginning with #
        // must be passed over.
        QTest::newRow("IMAGE_PATH keeps its case")
            << QByteArray("# pictures\r\nIMAGE_PATH=/home/User/Shots/  \r\n") << true
            << u"/home/User/Shots/"_s;
        QTest::newRow("lines ending in LF")
            << QByteArray("# pictures\nIMAGE_PATH=/shots/\nSCREENSHOT=no\n") << false
            << u"/shots/"_s;
        // The three bytes stand directly before the first key. If they were read as part of it,
        // SCREENSHOT would not be recognised and the button would stay visible.
        QTest::newRow("byte order mark")
            << QByteArray("\xEF\xBB\xBFSCREENSHOT=no\r\n") << false << u"*/"_s;
    }
    void settingsAtStartUp() {
        QFETCH(QByteArray, confIni);
        QFETCH(bool, buttonShown);
        QFETCH(QString, imagePath);
        QTemporaryDir program;
        // An empty column means that no file is made at all, which is a different case from an
        // empty conf.ini.
        if (!confIni.isEmpty()) {
            writeText(QDir(program.path()).filePath(u"conf.ini"_s), confIni);
        }
        // The fixture has to come after conf.ini, since the settings are taken from the program
        // directory when the window starts.
        WindowFixture f(program.path());
        QCOMPARE(f.command1()->isVisible(), buttonShown);
        // The menu item and its key go with the button.
        QCOMPARE(f.window->findChild<QAction*>(u"SavePicture"_s)->isVisible(), buttonShown);
        // The prefix is compared as plain text, final slash included, because the picture's file
        // name is put straight behind it.
        QCOMPARE(f.state->imagePath.prefix, bytesOf(imagePath.replace(u"*"_s, program.path())));
        // In all rows the folder is either the writable program directory or one named by
        // IMAGE_PATH, and for neither is the program expected to make a folder.
        QVERIFY(!f.state->imagePath.createFolder);
        // The other controls of the bottom row keep their places.
        QCOMPARE(f.control<QLineEdit>(u"Text4"_s)->geometry(), QRect(56, 496, 457, 19));
    }

    // Where pictures go without IMAGE_PATH, by the rights of the user on the program's
    // directory, with a home of the test's own for the user's pictures folder. The folder in
    // the pictures is made by the first picture, not at start-up.
    void defaultPictureFolder_data() {
        QTest::addColumn<bool>("programWritable");
        QTest::addColumn<QByteArray>("confIni");   // empty: none; "~" stands for the home
        QTest::addColumn<QByteArray>("userDirs");  // the user's user-dirs.dirs; empty: none
        QTest::addColumn<QString>("folder");       // "*": the program directory; "~": the home
        QTest::addColumn<QString>("status");       // after the first picture, the same
        QTest::newRow("writable program directory")
            << true << QByteArray() << QByteArray() << u"*/"_s << u"*/PASS1.bmp saved"_s;
        QTest::newRow("read-only program directory")
            << false << QByteArray() << QByteArray() << u"~/Pictures/TARN-6/"_s
            << u"~/Pictures/TARN-6/PASS1.bmp saved"_s;
        // The path in user-dirs.dirs begins with $HOME, so the expected folder comes out only if
        // the variable is replaced by the test's home, and the file's entry is preferred to the
        // name Pictures.
        QTest::newRow("read-only with the pictures folder of user-dirs.dirs")
            << false << QByteArray("SCREENSHOT=yes\n")
            << QByteArray("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n") << u"~/Bilder/TARN-6/"_s
            << u"~/Bilder/TARN-6/PASS1.bmp saved"_s;
        // The same folder as in the row of the read-only directory, but named in conf.ini. Only
        // the default folder is made by the first picture; one that the user named is reported as
        // missing instead.
        QTest::newRow("read-only with IMAGE_PATH of that folder, never made")
            << false << QByteArray("IMAGE_PATH=~/Pictures/TARN-6/\n") << QByteArray()
            << u"~/Pictures/TARN-6/"_s
            << u"~/Pictures/TARN-6/PASS1.bmp could not be written: "
               u"the folder ~/Pictures/TARN-6 does not exist"_s;
    }
    void defaultPictureFolder() {
        if (::geteuid() == 0) {
            // As root a read-only directory is writable, and rightly so: the case runs again in
            // a test process of the user "nobody".
            const std::string row =
                std::string(QTest::currentTestFunction()) + ':' + QTest::currentDataTag();
            // The child is this same test program. It runs without root's rights, so it does not
            // enter this branch again and goes on to the checks below.
            const ProgramResult run = runProgram(bytesOf(QCoreApplication::applicationFilePath()),
                                                 {row}, RunOptions::withoutPrivileges());
            // Being unable to start the child says nothing about the window, so it skips the row
            // and does not fail it.
            if (!run.started) {
                QSKIP("no process of another user could be started");
            }
            // On failure the child's whole output becomes the message, since its own report of the
            // failed check would otherwise be lost.
            QVERIFY2(run.finished && run.status == 0, (run.out + run.err).c_str());
            // A Qt Test program that skips its test still ends with status 0, so the status cannot
            // tell a skip from a pass. The output is searched for the label Qt Test prints, and
            // the skip is handed on.
            if (run.out.find("SKIP   :") != std::string::npos) {
                QSKIP("skipped in the process of the user \"nobody\"");
            }
            return;
        }
        QFETCH(bool, programWritable);
        QFETCH(QByteArray, confIni);
        QFETCH(QByteArray, userDirs);
        QFETCH(QString, folder);
        QFETCH(QString, status);
        QTemporaryDir program;
        QTemporaryDir home;
        QTemporaryDir empty;  // no converter on the search path
        const EnvironmentVariable path("PATH", QFile::encodeName(empty.path()));
        const EnvironmentVariable homeVariable("HOME", QFile::encodeName(home.path()));
        // Set as well as HOME because a value in the tester's own environment would take
        // precedence over .config in the home, and the user-dirs.dirs written below would not be
        // read.
        const EnvironmentVariable config("XDG_CONFIG_HOME",
                                         QFile::encodeName(home.filePath(u".config"_s)));
        QVERIFY(QDir(home.path()).mkdir(u".config"_s));
        if (!confIni.isEmpty()) {
            // The tilde is replaced before writing, so conf.ini holds an absolute path and the
            // settings reader is not asked to expand anything.
            writeText(program.filePath(u"conf.ini"_s),
                      confIni.replace('~', QFile::encodeName(home.path())));
        }
        if (!userDirs.isEmpty()) {
            writeText(home.filePath(u".config/user-dirs.dirs"_s), userDirs);
        }
        const auto ownerOnly = QFile::permissions(program.path());
        // Entries of a directory can be deleted only while it is writable, so the rights must be
        // back before QTemporaryDir cleans up. The guard is declared after program and therefore
        // runs before its destructor, on early returns too.
        const auto restore = qScopeGuard([&] { QFile::setPermissions(program.path(), ownerOnly); });
        if (!programWritable) {
            // Reading and entering stay allowed, writing does not. This has to follow the writing
            // of conf.ini into the same directory.
            QVERIFY(QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::ExeOwner));
            // Permission bits do not bind every user or file system. The kernel is asked whether
            // writing is refused in fact, as the expected folder would otherwise be the wrong one.
            if (::access(QFile::encodeName(program.path()).constData(), W_OK) == 0) {
                QSKIP("this user may write where the permission bits say no");
            }
        }
        // The text is taken by value, so the lambda can replace the marks in its own copy and the
        // fetched columns stay as they were.
        const auto place = [&](QString text) {
            return text.replace(u"*"_s, program.path()).replace(u"~"_s, home.path());
        };

        WindowFixture f(program.path());
        const QString prefix =
            QFile::decodeName(QByteArray::fromStdString(f.state->imagePath.prefix));
        QCOMPARE(prefix, place(folder));
        // Checked only for the read-only rows: with a writable program directory the prefix is
        // that directory, which exists already.
        QVERIFY2(programWritable || !QFileInfo::exists(prefix), "not made at start-up");
        f.fillRecords(3);
        // The directory /logs need not exist. The picture takes only its base name from this path:
        // PASS1.kss gives PASS1.bmp, placed behind the prefix.
        f.state->currentFile = f.state->exportSource = "/logs/PASS1.kss";
        f.window->showFirstChannel();
        f.window->savePicture();
        // With no converter to be found the bitmap is the final result, so the status of a success
        // names the .bmp file and says "saved".
        QCOMPARE(f.statusText(), place(status));
    }

    // -- Exports --------------------------------------------------------------------------

    void csvFromTheWindow_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("goldenFile");
        QTest::newRow("full stop") << QLocale::c() << u"two_records_point.csv"_s;
        QTest::newRow("comma") << QLocale(QLocale::German, QLocale::Germany)
                               << u"two_records_comma.csv"_s;
    }
    void csvFromTheWindow() {
        QFETCH(QLocale, locale);
        QFETCH(QString, goldenFile);
        // Set before the window is built, and undone by init() before the next row.
        QLocale::setDefault(locale);
        QTemporaryDir dir;
        WindowFixture f;
        f.state->records = tarn::testing_support::twoRecordTable();
        // The base name ends at the first dot, not the last: pass.0812.kss is expected to give
        // pass.csv. The export lands beside the capture, so the path points into the temporary
        // directory.
        f.state->currentFile = f.state->exportSource = bytesOf(dir.filePath(u"pass.0812.kss"_s));
        f.window->showFirstChannel();
        f.window->writeCsv();
        const QString csv = dir.filePath(u"pass.csv"_s);
        QCOMPARE(f.statusText(), csv + u" has been written"_s);
        QCOMPARE(contentOf(csv), golden(goldenFile));
    }

    // The table keeps 1000 records. Of 1037 completed cycles 37 are not kept, of 1001 one is not,
    // and with exactly 1000 nothing is added to the status. The count of one has its own row
    // because the wording changes from "were" to "was".
    void csvAfterAFullTable_data() {
        QTest::addColumn<int>("cycles");      // completed in the last batch
        QTest::addColumn<bool>("writable");   // false: the file cannot be written
        QTest::addColumn<QString>("ending");  // after " has been written"
        QTest::newRow("37 not kept")
            << 1037 << true
            << u" - it holds the 1000 kept records; 37 were not kept: the table is full"_s;
        QTest::newRow("one not kept")
            << 1001 << true
            << u" - it holds the 1000 kept records; 1 was not kept: the table is full"_s;
        QTest::newRow("exactly full") << 1000 << true << QString();
        // Records were dropped here too, but no file came into being that could hold the others,
        // so the status gives only the reason for the failure.
        QTest::newRow("not written") << 1037 << false << QString();
    }
    void csvAfterAFullTable() {
        QFETCH(int, cycles);
        QFETCH(bool, writable);
        QFETCH(QString, ending);
        QTemporaryDir dir;
        WindowFixture f;
        f.fillRecords(cycles);
        f.state->currentFile = f.state->exportSource =
            bytesOf(dir.filePath(writable ? u"pass.kss"_s : u"gone/pass.kss"_s));
        f.window->showFirstChannel();
        f.window->writeCsv();
        const QString csv = dir.filePath(writable ? u"pass.csv"_s : u"gone/pass.csv"_s);
        if (!writable) {
            QCOMPARE(f.statusText(), csv + u" could not be written: the folder "_s +
                                         dir.filePath(u"gone"_s) + u" does not exist"_s);
            return;
        }
        QCOMPARE(f.statusText(), csv + u" has been written"_s + ending);
        // The header and the kept records.
        QCOMPARE(contentOf(csv).count("\r\n"), 1001);
    }

    void reportFromTheWindow_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("record");
        QTest::addColumn<QString>("valueOfChannel1");
        QTest::addColumn<QString>("goldenFile");
        QTest::newRow("first record, full stop")
            << QLocale::c() << 1 << u"15.53"_s << u"example_point.tlm"_s;
        QTest::newRow("first record, comma") << QLocale(QLocale::German, QLocale::Germany) << 1
                                             << u"15,53"_s << u"example_comma.tlm"_s;
        QTest::newRow("second record, modes and switches")
            << QLocale::c() << 2 << u"19.80"_s << u"extreme_point.tlm"_s;
    }
    void reportFromTheWindow() {
        QFETCH(QLocale, locale);
        QFETCH(int, record);
        QFETCH(QString, valueOfChannel1);
        QFETCH(QString, goldenFile);
        QLocale::setDefault(locale);
        QTemporaryDir dir;
        WindowFixture f;
        f.state->records = tarn::testing_support::twoRecordTable();
        f.state->currentFile = f.state->exportSource = bytesOf(dir.filePath(u"pass0812"_s));
        f.window->showFirstChannel();
        // A report covers one record, the one on display, so the bar is moved there before the
        // export is asked for.
        f.scrollTo(record);
        // The report holds what the boxes show.
        QCOMPARE(f.text1(1)->text(), valueOfChannel1);
        f.window->writeTlmReport();
        const QString tlm = dir.filePath(u"pass0812.tlm"_s);
        QCOMPARE(f.statusText(), tlm + u" has been written"_s);
        QCOMPARE(contentOf(tlm), golden(goldenFile));
    }

    void exportsThatWriteNothing_data() {
        QTest::addColumn<bool>("report");      // false: CSV
        QTest::addColumn<QString>("capture");  // under the test's directory; empty: none yet
        QTest::addColumn<QString>("status");   // "*" stands for the test's directory
        // The loop adds the same three cases for both exports, six rows in all; addRow formats the
        // row's name as printf does.
        for (const bool report : {false, true}) {
            const QString ext = report ? u".tlm"_s : u".csv"_s;
            const char* kind = report ? "TLM" : "CSV";
            QTest::addRow("%s, no capture yet", kind) << report << QString() << u"no input file"_s;
            QTest::addRow("%s, missing directory", kind)
                << report << u"missing/pass.kss"_s
                << u"*/missing/pass"_s + ext +
                       u" could not be written: the folder */missing does not exist"_s;
            // The export's target taken.csv or taken.tlm exists already, as a directory, so
            // opening it for writing fails with EISDIR.
            QTest::addRow("%s, name of a directory", kind)
                << report << u"taken.kss"_s
                << u"*/taken"_s + ext + u" could not be written: "_s + strerrorText(EISDIR);
        }
    }
    void exportsThatWriteNothing() {
        QFETCH(bool, report);
        QFETCH(QString, capture);
        QFETCH(QString, status);
        QTemporaryDir dir;
        // Made for every row, though only the "taken" row runs into it. It does not upset the last
        // check, which lists files and not directories.
        QDir(dir.path()).mkdir(report ? u"taken.tlm"_s : u"taken.csv"_s);
        WindowFixture f;
        f.fillRecords(3);
        f.window->showFirstChannel();
        // In the row without a capture the two paths keep their start-up state, although records
        // are present: having records is not enough for an export, it needs a source to name the
        // file after.
        if (!capture.isEmpty()) {
            f.state->currentFile = f.state->exportSource = bytesOf(dir.filePath(capture));
        }
        report ? f.window->writeTlmReport() : f.window->writeCsv();
        QCOMPARE(f.statusText(), status.replace(u"*"_s, dir.path()));
        // A refused export must not leave an empty or half-written file behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }

    // The window does not wait in open() for a reader that may never come.
    void exportsIntoAFifoThatNoProgramReads_data() {
        QTest::addColumn<bool>("report");  // false: CSV
        QTest::newRow("CSV") << false;
        QTest::newRow("TLM") << true;
    }
    // Opening a FIFO for writing normally blocks until some program opens it for reading. Nobody
    // does so here, so the test gets past the export only if the window opens the file without
    // waiting, and the reason must then appear in the status.
    void exportsIntoAFifoThatNoProgramReads() {
        QFETCH(bool, report);
        QTemporaryDir dir;
        const QString fifo = dir.filePath(report ? u"pass.tlm"_s : u"pass.csv"_s);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        WindowFixture f;
        f.fillRecords(3);
        f.window->showFirstChannel();
        f.state->currentFile = f.state->exportSource = bytesOf(dir.filePath(u"pass.kss"_s));
        report ? f.window->writeTlmReport() : f.window->writeCsv();
        QCOMPARE(f.statusText(), fifo + u" could not be written: no program is reading "_s + fifo);
    }

    void exportsOfAFrameListNeverReplaceIt_data() {
        QTest::addColumn<QStringList>("lists");     // the frame lists chosen
        QTest::addColumn<QStringList>("captures");  // the KISS captures chosen with them
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QString>("tlm");
        // Only the name that would hit the chosen list gets "-tlm" added. The list frames.csv
        // moves the CSV to frames-tlm.csv, while the report can keep frames.tlm.
        QTest::newRow("a list called like its CSV") << QStringList{u"frames.csv"_s} << QStringList{}
                                                    << u"frames-tlm.csv"_s << u"frames.tlm"_s;
        QTest::newRow("a list called like its report")
            << QStringList{u"frames.tlm"_s} << QStringList{} << u"frames.csv"_s
            << u"frames-tlm.tlm"_s;
        // The capture read last gives the base name "pass", and the CSV would then land on the
        // list pass.csv of the same batch. All the chosen files must be spared, not just the one
        // the exports are named after.
        QTest::newRow("a list beside the capture decoded last")
            << QStringList{u"pass.csv"_s} << QStringList{u"pass.kss"_s} << u"pass-tlm.csv"_s
            << u"pass.tlm"_s;
    }
    void exportsOfAFrameListNeverReplaceIt() {
        QFETCH(QStringList, lists);
        QFETCH(QStringList, captures);
        QFETCH(QString, csv);
        QFETCH(QString, tlm);
        QTemporaryDir dir;
        QStringList chosen;
        for (const QString& name : lists) {
            chosen.append(writeList(dir.path(), name, listedCycles(0, 2)));
        }
        for (const QString& name : captures) {
            chosen.append(writeCapture(dir.path(), name, cycles(2, 1)));
        }
        // Contents are noted by path before the window sees the files, so that the end of the test
        // can show that none of them was touched.
        QMap<QString, QByteArray> before;
        for (const QString& path : chosen) {
            before.insert(path, contentOf(path));
        }
        WindowFixture f;
        f.dialogs.nextChoice = {tarn::CaptureChoice::Outcome::Chosen, chosen};
        f.window->openChosenCaptures();
        // Two records come from the list and a third from the capture, if there is one. This shows
        // that the files were decoded before the exports are judged.
        QCOMPARE(f.state->records.recordCount(), captures.isEmpty() ? 2 : 3);

        f.window->writeCsv();
        QCOMPARE(f.statusText(), dir.filePath(csv) + u" has been written"_s);
        // The status alone would not show that the file under the changed name is an export; its
        // header line does.
        QVERIFY(contentOf(dir.filePath(csv)).startsWith("UTC;prim Power Volt;"));
        f.window->writeTlmReport();
        QCOMPARE(f.statusText(), dir.filePath(tlm) + u" has been written"_s);
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QCOMPARE(contentOf(it.key()), it.value());
        }
    }

    // -- Window picture -------------------------------------------------------------------

    void pictureWithTheProjectsConverter() {
        QTemporaryDir program;
        QTemporaryDir shots;
        addConverter(program.path());
        // The final slash makes the value a folder: the file name is appended to it as it stands.
        writeText(QDir(program.path()).filePath(u"conf.ini"_s),
                  "IMAGE_PATH=" + QFile::encodeName(shots.path()) + "/\r\n");
        WindowFixture f(program.path());
        f.fillRecords(30);
        // The name contains "kss" twice, and the paths expected below have both replaced:
        // kss_pass.kss gives bmp_pass.bmp and, after conversion, bmp_pass.png.
        f.state->currentFile = f.state->exportSource = "/logs/kss_pass.kss";
        f.window->showFirstChannel();
        // Lets pending layout and paint events run, so that the reference picture grabbed below
        // shows the finished window.
        QCoreApplication::processEvents();
        QCheckBox* check1 = f.check1();
        QPushButton* command1 = f.command1();
        // What the user would see with the two controls, to tell them in the picture.
        const QImage withControls = f.window->centralWidget()->grab().toImage();

        bool hiddenWhenTaken = false;
        // The queued call waits until events are processed, which must happen inside savePicture()
        // after the controls are hidden and before they return. If that call did not let events
        // through, the flag would stay false and the next check would fail. The window as context
        // drops the call if the window goes first.
        QMetaObject::invokeMethod(
            f.window.get(), [&] { hiddenWhenTaken = check1->isHidden() && command1->isHidden(); },
            Qt::QueuedConnection);
        f.window->savePicture();
        QVERIFY(hiddenWhenTaken);
        QVERIFY(check1->isVisible());
        QVERIFY(command1->isVisible());
        QVERIFY(f.dialogs.messages.empty());
        const QString bitmap = QDir(shots.path()).filePath(u"bmp_pass.bmp"_s);
        const QString png = QDir(shots.path()).filePath(u"bmp_pass.png"_s);
        QCOMPARE(f.statusText(), png + u" converted and saved"_s);

        // The converter runs on its own; it removes the bitmap once the PNG is written.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(bitmap) && QFile::exists(png), 20000);
        const QImage picture(png);
        QCOMPARE(picture.size(), withControls.size());
        QVERIFY(picture.hasAlphaChannel());
        // The corner shows bare window background, which the conversion is expected to turn
        // transparent.
        QCOMPARE(picture.pixelColor(0, 0).alpha(), 0);
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                colours.insert(picture.pixel(x, y));
            }
        }
        // A palette with 8-bit entries holds at most 256 colours. The set counts distinct values
        // with alpha included, so transparent counts as one of them.
        QVERIFY2(colours.size() <= 256, qPrintable(QString::number(colours.size())));
        // The two pointers have different types, and the list in the loop needs a single one;
        // hence the casts to their common base.
        for (const QWidget* control :
             {static_cast<const QWidget*>(check1), static_cast<const QWidget*>(command1)}) {
            const QRect area = inClientArea(f, control);
            // The count in the reference picture comes first: it shows that the rectangle really
            // covers the control. Without it, a wrong area would give 0 dark pixels in the saved
            // picture and pass unnoticed.
            QVERIFY(darkPixels(withControls, area) > 10);
            QCOMPARE(darkPixels(picture, area), 0);
        }
        // The button lies on the bare window: nothing of it, all transparent.
        const QRect button = inClientArea(f, command1);
        for (int y = button.top(); y <= button.bottom(); ++y) {
            for (int x = button.left(); x <= button.right(); ++x) {
                QCOMPARE(picture.pixelColor(x, y).alpha(), 0);
            }
        }
    }

    void pictureWithoutAConverter() {
        QTemporaryDir program;  // no converter beside the program,
        QTemporaryDir empty;    // and none on the search path
        // The converter is searched for beside the program and on PATH. One installed on the
        // tester's machine would otherwise be found and the case lost.
        const EnvironmentVariable path("PATH", QFile::encodeName(empty.path()));
        WindowFixture f(program.path());
        f.fillRecords(3);
        f.state->currentFile = f.state->exportSource = "/logs/PASS1.kss";
        f.window->showFirstChannel();
        f.window->savePicture();
        const QString bitmap = QDir(program.path()).filePath(u"PASS1.bmp"_s);
        // A failed comparison returns from the test, so front() below is not called on an empty
        // list.
        QCOMPARE(f.dialogs.messages.size(), std::size_t{1});
        QCOMPARE(f.dialogs.messages.front().kind, FakeDialogs::Message::Kind::Error);
        QCOMPARE(f.dialogs.messages.front().text, u"nconvert.exe not found"_s);
        // The missing converter is an error to the user, but the picture is kept: the status names
        // the bitmap and does not speak of a conversion.
        QCOMPARE(f.statusText(), bitmap + u" saved"_s);
        QVERIFY(QFile::exists(bitmap));
        // "BM" are the two bytes every Windows bitmap file begins with, so the content is a bitmap
        // and not just the name.
        QCOMPARE(contentOf(bitmap).left(2), QByteArray("BM"));
        QVERIFY(f.check1()->isVisible());
        QVERIFY(f.command1()->isVisible());
    }

    void pictureStatusTellsWhatTheConverterDid_data() {
        QTest::addColumn<QByteArray>("converter");  // a shell script; empty: the project's own
        QTest::addColumn<QByteArray>("folder");     // the picture folder's file name, as bytes
        QTest::addColumn<QString>("reason");        // why no PNG; empty: it was made
        QTest::newRow("the converter fails") << QByteArray("exit 3") << QByteArray("shots")
                                             << u"the converter ended with status 3"_s;
        // The script ends with status 0 and does nothing. A good exit status alone must not be
        // reported as a conversion; the PNG has to exist.
        QTest::newRow("no PNG written")
            << QByteArray("exit 0") << QByteArray("shots") << u"the converter wrote no PNG file"_s;
        // The bytes 0xFF and 0xFE do not occur in valid UTF-8. The path must travel as bytes from
        // conf.ini to the converter, because a detour through decoded text would name another
        // folder.
        QTest::newRow("a folder name that is no UTF-8")
            << QByteArray() << QByteArray("shots \xff\xfe") << QString();
    }
    void pictureStatusTellsWhatTheConverterDid() {
        QFETCH(QByteArray, converter);
        QFETCH(QByteArray, folder);
        QFETCH(QString, reason);
        QTemporaryDir program;
        QTemporaryDir base;
        if (converter.isEmpty()) {
            addConverter(program.path());
        } else {
            const QString script = QDir(program.path()).filePath(u"nconvert"_s);
            writeText(script, "#!/bin/sh\n" + converter + "\n");
            // The script needs the right to execute, or the case would test a converter that
            // cannot be started and not one that fails.
            QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Joined as bytes, and the files are later looked up with std::filesystem, since a QString
        // could not carry the folder's name there and back unchanged.
        const std::string shots =
            QFile::encodeName(base.path()).toStdString() + "/" + folder.toStdString();
        QVERIFY(std::filesystem::create_directory(shots));
        writeText(QDir(program.path()).filePath(u"conf.ini"_s),
                  "IMAGE_PATH=" + QByteArray::fromStdString(shots) + "/\r\n");
        WindowFixture f(program.path());
        f.fillRecords(3);
        f.state->currentFile = f.state->exportSource = "/logs/pass.kss";
        f.window->showFirstChannel();
        f.window->savePicture();
        const std::string bitmap = shots + "/pass.bmp";
        const std::string png = shots + "/pass.png";
        // Decoded only to compare with the status line, which shows text; it is not used to open
        // the file.
        const QString pngText = QFile::decodeName(QByteArray::fromStdString(png));
        if (reason.isEmpty()) {
            QCOMPARE(f.statusText(), pngText + u" converted and saved"_s);
            QVERIFY(std::filesystem::exists(png));
            QVERIFY(!std::filesystem::exists(bitmap));
        } else {
            QCOMPARE(f.statusText(), pngText + u" could not be made: "_s + reason);
            // When no PNG came about, the bitmap is the only picture left, so it must not be
            // removed.
            QVERIFY2(std::filesystem::exists(bitmap), "the bitmap stays");
        }
        // A message box is for a converter that cannot be found. One that was found but failed is
        // reported in the status line only.
        QVERIFY(f.dialogs.messages.empty());
        QVERIFY(f.check1()->isVisible());
        QVERIFY(f.command1()->isVisible());
    }

    void picturesThatAreNotWritten_data() {
        QTest::addColumn<QString>("capture");    // "*": the test's directory; empty: none yet
        QTest::addColumn<QString>("imagePath");  // the same
        QTest::addColumn<QString>("status");
        QTest::newRow("no capture yet") << QString() << u"*/"_s << u"no input file"_s;
        QTest::newRow("missing picture directory")
            << u"/logs/pass1.kss"_s << u"*/missing/"_s
            << u"*/missing/pass1.bmp could not be written: the folder */missing does not exist"_s;
        // The bitmap for pass1.bmp in the same folder would have the capture's own name, so saving
        // must be refused before a byte is written.
        QTest::newRow("the capture itself")
            << u"*/pass1.bmp"_s << u"*/"_s
            << u"*/pass1.bmp could not be written: it is the capture file"_s;
    }
    void picturesThatAreNotWritten() {
        QFETCH(QString, capture);
        QFETCH(QString, imagePath);
        QFETCH(QString, status);
        QTemporaryDir dir;
        QTemporaryDir empty;
        const EnvironmentVariable path("PATH", QFile::encodeName(empty.path()));
        const QString captureFile = capture.replace(u"*"_s, dir.path());
        // True only in the row where the capture lies in the test's directory. That file is made
        // for real, with known bytes, so that overwriting it would show.
        if (captureFile.startsWith(dir.path())) {
            writeText(captureFile, "capture bytes");
        }
        WindowFixture f;
        f.fillRecords(3);
        f.window->showFirstChannel();
        // With no capture yet, captureFile is empty, and so are both paths; that state leads to
        // "no input file".
        f.state->currentFile = f.state->exportSource = bytesOf(captureFile);
        // Set directly in the state after start-up, in place of a conf.ini, because only the
        // saving is under test here and not the reading of settings.
        f.state->imagePath.prefix = bytesOf(imagePath.replace(u"*"_s, dir.path()));
        f.window->savePicture();
        QCOMPARE(f.statusText(), status.replace(u"*"_s, dir.path()));
        // The converter was not even looked for: there is none, and nobody was told.
        QVERIFY(f.dialogs.messages.empty());
        QVERIFY(f.check1()->isVisible());
        QVERIFY(f.command1()->isVisible());
        if (!captureFile.isEmpty() && captureFile.startsWith(dir.path())) {
            QCOMPARE(contentOf(captureFile), QByteArray("capture bytes"));
        }
        // The directory holds the capture in the one row that made it and nothing in the others,
        // so no partial bitmap was left.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 captureFile.startsWith(dir.path()) ? QStringList{u"pass1.bmp"_s} : QStringList());
    }

    // -- Keys -----------------------------------------------------------------------------

    // Each key reaches its menu item, which shows it beside its text.
    void shortcuts_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Open Kissfile") << u"MenuFileOpen"_s << QKeySequence(u"Ctrl+O"_s);
        QTest::newRow("Exit") << u"MenuFileExit"_s << QKeySequence(u"Ctrl+Q"_s);
        QTest::newRow("Write CSV File") << u"WriteCSVFile"_s << QKeySequence(u"Ctrl+S"_s);
        QTest::newRow("Write TLM File") << u"WriteTLMFile"_s << QKeySequence(u"Ctrl+T"_s);
        QTest::newRow("Save Picture") << u"SavePicture"_s << QKeySequence(u"Ctrl+P"_s);
        QTest::newRow("Telemetry History...") << u"TelemetryHistory"_s << QKeySequence(u"Ctrl+H"_s);
        // An empty sequence: this item is expected to have no shortcut, and the test ends after
        // comparing it.
        QTest::newRow("Info") << u"MnuInfo"_s << QKeySequence();
    }
    void shortcuts() {
        QFETCH(QString, action);
        QFETCH(QKeySequence, keys);
        WindowFixture f;
        QAction* item = f.window->findChild<QAction*>(action);
        QVERIFY(item != nullptr);
        QCOMPARE(item->shortcut(), keys);
        if (keys.isEmpty()) {
            return;
        }
        // Only the key's way to the item is under test: no dialog, and the test program goes on.
        QObject::disconnect(item, &QAction::triggered, f.window.get(), nullptr);
        QSignalSpy triggered(item, &QAction::triggered);
        f.window->activateWindow();
        // Qt delivers shortcuts only within the active window, and activation comes from the
        // window system with a delay, so the key must wait for it.
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QTest::keyClick(f.window.get(), keys[0].key(), keys[0].keyboardModifiers());
        QCOMPARE(triggered.count(), 1);
    }

    // The export keys run their commands wherever the focus is, the record bar included.
    void exportKeysRunTheirCommands_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Ctrl+S, the CSV file") << QKeySequence(u"Ctrl+S"_s);
        QTest::newRow("Ctrl+T, the TLM file") << QKeySequence(u"Ctrl+T"_s);
        QTest::newRow("Ctrl+P, the picture") << QKeySequence(u"Ctrl+P"_s);
    }
    void exportKeysRunTheirCommands() {
        QFETCH(QKeySequence, keys);
        WindowFixture f;
        f.fillRecords(3);
        f.window->showFirstChannel();
        // A batch that read nothing: each command refuses to write, and says so.
        f.state->currentFile = "/dev/null";
        // A current file with no export source is the state after such a batch. It differs from
        // the start, where neither is set and the status would be "no input file".
        f.state->exportSource.clear();
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.hScroll1()->setFocus();
        // The key is sent to the bar and not to the window, so it has to get past a focused child
        // that handles keys of its own.
        QTest::keyClick(f.hScroll1(), keys[0].key(), keys[0].keyboardModifiers());
        QCOMPARE(f.statusText(), tarn::nothingReadText());
        QVERIFY(f.hScroll1()->hasFocus());
    }

    // Alt and a title's letter, and F10 for the first, open the menus; Info, a title without
    // a menu, acts at once.
    void menuKeys_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("menu");  // the menu that opens; empty: Info acts
        QTest::newRow("Alt+F") << QKeySequence(u"Alt+F"_s) << u"MnuFile"_s;
        QTest::newRow("Alt+T") << QKeySequence(u"Alt+T"_s) << u"MnuSettings"_s;
        QTest::newRow("F10") << QKeySequence(u"F10"_s) << u"MnuFile"_s;
        QTest::newRow("Alt+I") << QKeySequence(u"Alt+I"_s) << QString();
    }
    void menuKeys() {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, menu);
        WindowFixture f;
        f.fillRecords(3);
        f.window->showFirstChannel();
        QAction* info = f.window->findChild<QAction*>(u"MnuInfo"_s);
        QObject::disconnect(info, &QAction::triggered, f.window.get(), nullptr);
        QSignalSpy infoTriggered(info, &QAction::triggered);
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.hScroll1()->setFocus();
        QTest::keyClick(f.hScroll1(), keys[0].key(), keys[0].keyboardModifiers());
        if (menu.isEmpty()) {
            QCOMPARE(infoTriggered.count(), 1);
            QCOMPARE(QApplication::activePopupWidget(), nullptr);
            return;
        }
        // The key opened a menu and must not have set off Info as well.
        QCOMPARE(infoTriggered.count(), 0);
        auto* opened = f.window->findChild<QMenu*>(menu);
        QTRY_VERIFY(opened->isVisible());
        QCOMPARE(QApplication::activePopupWidget(), opened);
        QTest::keyClick(opened, Qt::Key_Escape);
        QTRY_VERIFY(!opened->isVisible());
        // A second Escape leaves the menu bar, and the keys step through the records again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), f.hScroll1());
    }

    void recordBarKeys_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("End") << 12 << 5 << int(Qt::Key_End) << 12;
        QTest::newRow("Home") << 12 << 5 << int(Qt::Key_Home) << 1;
        QTest::newRow("Right") << 12 << 5 << int(Qt::Key_Right) << 6;
        QTest::newRow("Left") << 12 << 5 << int(Qt::Key_Left) << 4;
        // On this horizontal bar Down goes forward like Right, and Up goes back like Left.
        QTest::newRow("Down") << 12 << 5 << int(Qt::Key_Down) << 6;
        QTest::newRow("Up") << 12 << 5 << int(Qt::Key_Up) << 4;
        QTest::newRow("End at the last") << 12 << 12 << int(Qt::Key_End) << 12;
        // A page is a tenth of the records, at least one.
        QTest::newRow("Page Down, 12 records") << 12 << 5 << int(Qt::Key_PageDown) << 6;
        QTest::newRow("Page Up, 12 records") << 12 << 5 << int(Qt::Key_PageUp) << 4;
        QTest::newRow("Page Down, 5 records") << 5 << 2 << int(Qt::Key_PageDown) << 3;
        // The tenth is rounded down: 25 records give a page of 2, so 10 becomes 12. With 5 records
        // the tenth would be 0, and the minimum of one record applies.
        QTest::newRow("Page Down, 25 records") << 25 << 10 << int(Qt::Key_PageDown) << 12;
        QTest::newRow("Page Down, 100 records") << 100 << 5 << int(Qt::Key_PageDown) << 15;
        QTest::newRow("Page Up, 1000 records") << 1000 << 500 << int(Qt::Key_PageUp) << 400;
        // A page is 100 here. 950 + 100 would pass the end and stops at 1000; in the next row 30 -
        // 100 stops at 1, the first record.
        QTest::newRow("Page Down to the last") << 1000 << 950 << int(Qt::Key_PageDown) << 1000;
        QTest::newRow("Page Up to the first") << 1000 << 30 << int(Qt::Key_PageUp) << 1;
        QTest::newRow("Page Up at the first") << 12 << 1 << int(Qt::Key_PageUp) << 1;
    }
    void recordBarKeys() {
        QFETCH(int, records);
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        WindowFixture f;
        f.fillRecords(records);
        f.window->showFirstChannel();
        f.scrollTo(from);
        // A scroll bar in Qt takes no focus by default, so this policy is what lets Tab and a
        // click bring the keys to it.
        QCOMPARE(f.hScroll1()->focusPolicy(), Qt::StrongFocus);
        f.hScroll1()->setFocus();
        QTest::keyClick(f.hScroll1(), static_cast<Qt::Key>(key));
        QCOMPARE(f.hScroll1()->value(), to);
        QCOMPARE(f.counter(), u"#%1 / %2"_s.arg(to).arg(records));
        // Box 11 holds the record's number in the filled records, so this shows that the values
        // followed the bar and not just the counter.
        QCOMPARE(f.text1(11)->text(), QString::number(to));
    }

    // The record bar shows that it has the focus, however it came: the style's focus frame
    // round its thumb, and nothing else of the bar changes.
    void recordBarShowsItsFocus_data() {
        QTest::addColumn<int>("reason");
        QTest::newRow("after a batch") << int(Qt::OtherFocusReason);
        QTest::newRow("by Tab") << int(Qt::TabFocusReason);
        QTest::newRow("by a click") << int(Qt::MouseFocusReason);
    }
    void recordBarShowsItsFocus() {
        QFETCH(int, reason);
        WindowFixture f;
        f.fillRecords(12);
        f.window->showFirstChannel();
        f.scrollTo(6);
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QScrollBar* bar = f.hScroll1();
        // The focus is put elsewhere first, so that the first picture is surely one of the bar
        // without it.
        f.command1()->setFocus();
        const QImage without = bar->grab().toImage();
        bar->setFocus(static_cast<Qt::FocusReason>(reason));
        QVERIFY(bar->hasFocus());
        const QImage with = bar->grab().toImage();
        // The option is filled by hand because the bar's own initStyleOption() is protected.
        // Range, position and page step must match the bar, as the style works out the thumb's
        // place and length from them.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                         QStyle::SC_ScrollBarSlider, bar);
        QVERIFY(!thumb.isEmpty());
        // Starts as a null rectangle and grows to the smallest one around all pixels that differ
        // between the two pictures.
        QRect changed;
        for (int y = 0; y < with.height(); ++y) {
            for (int x = 0; x < with.width(); ++x) {
                if (with.pixel(x, y) != without.pixel(x, y)) {
                    changed |= QRect(x, y, 1, 1);
                }
            }
        }
        QVERIFY2(!changed.isEmpty(), "the focus is seen");
        QVERIFY2(thumb.contains(changed), "only the thumb changes");
    }

    // A click on a channel's selector charts the channel and leaves the focus where it was,
    // so that the record bar's keys go on stepping.
    void channelClickKeepsTheRecordBarsKeys_data() {
        QTest::addColumn<int>("channel");
        QTest::newRow("Option1(7)") << 7;
        QTest::newRow("Option1(25)") << 25;
    }
    void channelClickKeepsTheRecordBarsKeys() {
        QFETCH(int, channel);
        WindowFixture f;
        f.fillRecords(12);
        f.window->showFirstChannel();
        f.scrollTo(5);
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.hScroll1()->setFocus();
        QRadioButton* selector = f.option1(channel);
        // The point lies 8 pixels from the left edge at half height, on the selector's round mark,
        // and so does not depend on how long its label is.
        QTest::mouseClick(selector, Qt::LeftButton, Qt::NoModifier,
                          QPoint(8, selector->height() / 2));
        QVERIFY(selector->isChecked());
        QCOMPARE(f.state->selectedChannel, channel);
        QVERIFY(f.hScroll1()->hasFocus());
        // The key goes to whatever has the focus, as it would for a user, and record 5 must become
        // 6.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(f.counter(), u"#6 / 12"_s);
        // The keyboard still reaches the selectors: Tab enters their group.
        bool reached = false;
        // The limit of 80 presses ends the loop if Tab does not lead to a selector, so the test
        // then fails and does not run for ever.
        for (int press = 0; press < 80 && !reached; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached = qobject_cast<QRadioButton*>(QApplication::focusWidget()) != nullptr;
        }
        QVERIFY(reached);
    }

    // -- Chart ----------------------------------------------------------------------------

    void chartClick_data() {
        QTest::addColumn<bool>("bars");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("clicked");
        // The clicked value is 1.5 times the record times this share. For record 7 and 0.5 that is
        // 5.25, half-way up a bar of 10.5; for record 1 and 0.02 it is 0.03, just above the axis.
        QTest::addColumn<double>("height");  // where, as a share of the record's value
        QTest::addColumn<int>("shown");      // the record on display afterwards
        QTest::newRow("bar") << true << 12 << 7 << 0.5 << 7;
        QTest::newRow("last bar") << true << 12 << 12 << 0.9 << 12;
        QTest::newRow("dense bars") << true << 300 << 150 << 0.5 << 150;
        QTest::newRow("point") << false << 12 << 3 << 1.0 << 3;
        QTest::newRow("point among many") << false << 300 << 211 << 1.0 << 211;
        // Anywhere in a record's column, down to the axis, also where the axis takes clicks
        // of its own: a bar shorter than that zone, a value of 0 and a switch that is ON
        // would otherwise not be chosen.
        QTest::newRow("above a bar") << true << 12 << 2 << 3.0 << 2;
        QTest::newRow("on the axis below a bar") << true << 10 << 8 << 0.0 << 8;
        QTest::newRow("a short bar") << true << 10 << 1 << 0.02 << 1;
        QTest::newRow("on the axis below a point") << false << 10 << 9 << 0.0 << 9;
    }
    void chartClick() {
        QFETCH(bool, bars);
        QFETCH(int, records);
        QFETCH(int, clicked);
        QFETCH(double, height);
        QFETCH(int, shown);
        WindowFixture f;
        f.fillRecords(records);
        f.window->showFirstChannel();  // channel 2: 1.5 times the record number
        // The chart begins with bars; the click on the check box switches it to the line with
        // points.
        if (!bars) {
            f.check1()->click();
        }
        // No row clicks record 5, so a click without effect cannot pass by leaving the right
        // record on display.
        f.scrollTo(5);
        tarn::ValueChart& chart = f.chart();
        // The conversion from values to pixels uses the axes as last laid out, so the pending
        // redraw is forced before the point is worked out.
        chart.replot(QCustomPlot::rpImmediateRefresh);
        // A line's value axis does not begin at 0: height 0 is then the axis itself.
        const QPoint at(qRound(chart.xAxis->coordToPixel(clicked)),
                        qMin(qRound(chart.yAxis->coordToPixel(1.5 * clicked * height)),
                             chart.axisRect()->bottom()));
        QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(f.hScroll1()->value(), shown);
        QCOMPARE(f.counter(), u"#%1 / %2"_s.arg(shown).arg(records));
        QCOMPARE(f.text1(11)->text(), QString::number(shown));
        // The click must leave the chart's general tool tip in place.
        QCOMPARE(chart.toolTip(), u"graphical value"_s);
    }
};

// Supplies main() with a QApplication, which the widgets need, and handles the "function:tag"
// argument used by defaultPictureFolder(). The .moc file is included below because the class with
// Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(WindowCommandsTest)
#include "window_commands_test.moc"
