// The capture chooser: no selection is too large for it, names typed one key at a time are all
// taken (names of missing files too, which the batch reports), and its filters, "All
// Files (*.*)" listing files without an extension too. A notice does not wait for the user.

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "state/program_state.h"
#include "tests/window/capture_files.h"
#include "window/capture_file_dialog.h"
#include "window/main_window.h"
#include "window/qt_dialogs.h"

using namespace Qt::StringLiterals;
using tarn::CaptureChoice;
using tarn::CaptureFileDialog;
using tarn::testing_support::cycles;
using tarn::testing_support::stampOf;
using tarn::testing_support::writeCapture;

namespace {

// The names the dialog lists in `directory`, sorted.
QStringList listed(const CaptureFileDialog& dialog, const QString& directory) {
    const auto* files = dialog.findChild<QFileSystemModel*>();
    const QModelIndex root = files->index(directory);
    QStringList names;
    for (int r = 0; r < files->rowCount(root); ++r) {
        names.append(files->index(r, 0, root).data().toString());
    }
    names.sort();
    return names;
}

enum class Typing {
    AtOnce,     // the whole text put into the box in one step, as a paste does
    KeyByKey,   // one key press for every character, as a user types
    ClickOpen,  // key by key, then a click on the Open button instead of Return
};

// Answers the chooser that QtDialogs opens next, as a user does: goes to `directory`, types
// `typed` into its file-name box and presses Return; or Cancel when `typed` is empty. The
// texts of message boxes that the dialog shows meanwhile go to `boxes`, and the boxes are
// closed; a dialog that stays open after Return is cancelled.
void answerNextChooser(const QString& directory, const QString& typed,
                       Typing typing = Typing::AtOnce, QStringList* boxes = nullptr) {
    QTimer::singleShot(10, [directory, typed, typing, boxes] {
        QFileDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<QFileDialog*>(widget); shown && shown->isVisible()) {
                dialog = shown;
            }
        }
        if (dialog == nullptr) {
            answerNextChooser(directory, typed, typing, boxes);  // not open yet
            return;
        }
        // However this answer ends, a failed check included, the dialog does not stay open.
        const struct CloseOnReturn {
            QPointer<QFileDialog> open;
            ~CloseOnReturn() {
                if (open && open->isVisible()) {
                    open->reject();
                }
            }
        } closer{dialog};
        if (typed.isEmpty()) {
            return;
        }
        dialog->setDirectory(directory);
        auto* nameBox = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
        QVERIFY(nameBox != nullptr);
        // Typed or pasted, the text reaches a box that has the focus; the dialog leaves the box
        // to the user then, and writes the names of the selected files into it otherwise.
        dialog->activateWindow();
        nameBox->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        if (typing == Typing::AtOnce) {
            nameBox->setText(typed);
        } else {
            QTest::keyClicks(nameBox, typed);
        }
        // A box the dialog opens runs an event loop of its own, where this closes it.
        QTimer::singleShot(0, [boxes] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    if (boxes != nullptr) {
                        boxes->append(box->text());
                    }
                    box->done(QMessageBox::Ok);
                }
            }
        });
        if (typing == Typing::ClickOpen) {
            const auto* buttons = dialog->findChild<QDialogButtonBox*>(u"buttonBox"_s);
            QVERIFY(buttons != nullptr);
            QPushButton* openButton = buttons->button(QDialogButtonBox::Open);
            QVERIFY(openButton->isEnabled());
            QTest::mouseClick(openButton, Qt::LeftButton);
        } else {
            QTest::keyClick(nameBox, Qt::Key_Return);
        }
    });
}

// The chooser of the program, with message boxes that only keep their texts.
class RealChooser final : public tarn::Dialogs {
public:
    CaptureChoice chooseCaptureFiles(QWidget* parent) override {
        return tarn::QtDialogs().chooseCaptureFiles(parent);
    }
    void showOpenError(QWidget*, const QString& text) override { openErrors.append(text); }
    void showError(QWidget*, const QString& text) override { errors.append(text); }
    void showNotice(QWidget*, const QString&, const QString&) override {}
    tarn::ListenChoice askListenServer(QWidget*, const tarn::ListenChoice&,
                                       const tarn::ListenOffer&) override {
        return {};
    }

    QStringList openErrors;
    QStringList errors;
};

// `names` quoted one by one and joined by spaces, as the dialog writes several names.
QString quoted(const QStringList& names) {
    QStringList parts;
    for (const QString& name : names) {
        parts.append(u'"' + name + u'"');
    }
    return parts.join(u' ');
}

}  // namespace

class QtDialogsTest : public QObject {
    Q_OBJECT

private slots:
    // The chooser is shown again rather than made anew (a new one costs memory that Qt's
    // pixmap cache keeps): shown again, it has the first filter and no name or selection left
    // from the last time, and it is still in the folder the user went to.
    void aChooserShownAgainStartsAnew() {
        QTemporaryDir dir;
        QFile(dir.filePath(u"left.kss"_s)).open(QIODevice::WriteOnly);
        tarn::QtDialogs dialogs;
        QWidget parent;
        const auto shownChooser = [] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* shown = qobject_cast<CaptureFileDialog*>(widget);
                    shown && shown->isVisible()) {
                    return shown;
                }
            }
            return static_cast<CaptureFileDialog*>(nullptr);
        };
        QTimer::singleShot(50, [&] {
            CaptureFileDialog* dialog = shownChooser();
            QVERIFY(dialog != nullptr);
            dialog->setDirectory(dir.path());
            dialog->useFilter(CaptureFileDialog::kAllFiles);
            dialog->selectFile(u"left.kss"_s);
            dialog->reject();
        });
        QCOMPARE(dialogs.chooseCaptureFiles(&parent).outcome, CaptureChoice::Outcome::Cancelled);
        QString name;
        QString filter;
        QString folder;
        QStringList selected;
        QTimer::singleShot(50, [&] {
            CaptureFileDialog* dialog = shownChooser();
            QVERIFY(dialog != nullptr);
            name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s)->text();
            filter = dialog->selectedNameFilter();
            folder = dialog->directory().absolutePath();
            selected = dialog->chosenFiles();
            dialog->reject();
        });
        QCOMPARE(dialogs.chooseCaptureFiles(&parent).outcome, CaptureChoice::Outcome::Cancelled);
        QVERIFY(name.isEmpty());
        QCOMPARE(filter, CaptureFileDialog::kLogFiles);
        QCOMPARE(folder, QDir(dir.path()).absolutePath());
        QCOMPARE(selected, QStringList());
    }

    void everySelectionIsTaken_data() {
        QTest::addColumn<int>("files");
        QTest::newRow("one file") << 1;
        QTest::newRow("two files") << 2;
        // Far more than the 2048 characters a bounded file-name buffer would have held.
        QTest::newRow("400 files") << 400;
    }
    void everySelectionIsTaken() {
        QFETCH(int, files);
        QTemporaryDir dir;
        QStringList paths;
        QString typed;
        for (int i = 0; i < files; ++i) {
            const QString name =
                u"captured-on-the-pass-of-march-%1.kss"_s.arg(i, 4, 10, QChar(u'0'));
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            paths.append(dir.filePath(name));
            typed += u'"' + name + u"\" "_s;
        }
        tarn::QtDialogs dialogs;
        answerNextChooser(dir.path(), files == 1 ? QFileInfo(paths[0]).fileName() : typed);
        CaptureChoice choice = dialogs.chooseCaptureFiles(nullptr);
        QCOMPARE(choice.outcome, CaptureChoice::Outcome::Chosen);
        choice.files.sort();
        QCOMPARE(choice.files, paths);
    }

    void typedNamesAreAllTaken_data() {
        QTest::addColumn<QStringList>("present");  // files in the directory
        QTest::addColumn<QStringList>("typed");    // in the order typed
        QTest::addColumn<int>("typing");
        // Names of different lengths: a wrong selection shows after an odd number of keys.
        const QStringList six{u"a.kss"_s,       u"pass2.kss"_s, u"pass10.kss"_s,
                              u"Orbit 7.kss"_s, u"b.txt"_s,     u"tarn6-0812.kss"_s};
        const auto key = static_cast<int>(Typing::KeyByKey);
        QTest::newRow("two, last first") << six << QStringList{u"pass2.kss"_s, u"a.kss"_s} << key;
        QTest::newRow("two, in order") << six << QStringList{u"a.kss"_s, u"pass10.kss"_s} << key;
        QTest::newRow("four, shuffled")
            << six << QStringList{u"Orbit 7.kss"_s, u"a.kss"_s, u"tarn6-0812.kss"_s, u"pass2.kss"_s}
            << key;
        QTest::newRow("six, last to first")
            << six << QStringList{u"tarn6-0812.kss"_s, u"b.txt"_s,     u"Orbit 7.kss"_s,
                                  u"pass10.kss"_s,     u"pass2.kss"_s, u"a.kss"_s}
            << key;
        QTest::newRow("a name that begins another") << QStringList{u"pass.kss"_s, u"pass"_s}
                                                    << QStringList{u"pass.kss"_s, u"pass"_s} << key;
        QTest::newRow("a missing one among three")
            << six << QStringList{u"pass2.kss"_s, u"gone.kss"_s, u"a.kss"_s} << key;
        QTest::newRow("only a missing one") << six << QStringList{u"gone.kss"_s} << key;
        QTest::newRow("a missing one, Open clicked")
            << six << QStringList{u"pass10.kss"_s, u"gone.kss"_s}
            << static_cast<int>(Typing::ClickOpen);
        // Nothing to select in the list: QFileDialog itself would grey out Open.
        QTest::newRow("only a missing one, Open clicked")
            << six << QStringList{u"gone.kss"_s} << static_cast<int>(Typing::ClickOpen);
        QTest::newRow("a missing one, put in at once")
            << six << QStringList{u"gone.kss"_s, u"b.txt"_s} << static_cast<int>(Typing::AtOnce);
    }
    void typedNamesAreAllTaken() {
        QFETCH(QStringList, present);
        QFETCH(QStringList, typed);
        QFETCH(int, typing);
        QTemporaryDir dir;
        for (const QString& name : present) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QStringList expected;
        for (const QString& name : typed) {
            expected.append(dir.filePath(name));
        }
        expected.sort();
        tarn::QtDialogs dialogs;
        QStringList boxes;
        answerNextChooser(dir.path(), typed.size() == 1 ? typed.front() : quoted(typed),
                          static_cast<Typing>(typing), &boxes);
        CaptureChoice choice = dialogs.chooseCaptureFiles(nullptr);
        QCOMPARE(boxes, QStringList());
        QCOMPARE(choice.outcome, CaptureChoice::Outcome::Chosen);
        choice.files.sort();
        QCOMPARE(choice.files, expected);
    }

    // Through the window: every typed name in the sorted order of the capture list, the
    // missing one in the "Open Error" box, the batch going on after it.
    void typedNamesAreDecodedInListOrder() {
        QTemporaryDir dir;
        // Cycle numbers that give each file's records stamps of their own.
        writeCapture(dir.path(), u"pass2.kss"_s, cycles(20, 2));
        writeCapture(dir.path(), u"Pass1.kss"_s, cycles(10, 1));
        writeCapture(dir.path(), u"pass10.kss"_s, cycles(30, 3));
        RealChooser dialogs;
        const auto state = std::make_unique<tarn::ProgramState>();
        QTemporaryDir programDirectory;
        tarn::MainWindow window(*state, dialogs,
                                QFile::encodeName(programDirectory.path()).toStdString());
        window.startUp();
        window.show();
        answerNextChooser(dir.path(),
                          quoted({u"pass2.kss"_s, u"pass10.kss"_s, u"gone.kss"_s, u"Pass1.kss"_s}),
                          Typing::KeyByKey);
        window.openChosenCaptures();

        // gone, Pass1, pass10, pass2: case ignored, digits compared as characters.
        std::vector<std::string> stamps;
        for (int r = 1; r <= state->records.recordCount(); ++r) {
            stamps.push_back(state->records.entry(r).rxTime);
        }
        QCOMPARE(stamps, (std::vector<std::string>{stampOf(10), stampOf(30), stampOf(31),
                                                   stampOf(32), stampOf(20), stampOf(21)}));
        QCOMPARE(dialogs.openErrors.size(), 1);
        QVERIFY2(dialogs.openErrors.front().contains(dir.filePath(u"gone.kss"_s)),
                 qPrintable(dialogs.openErrors.front()));
        QCOMPARE(state->currentFile, QFile::encodeName(dir.filePath(u"pass2.kss"_s)).toStdString());
    }

    void cancelChoosesNothing() {
        tarn::QtDialogs dialogs;
        answerNextChooser(QDir::tempPath(), QString());
        const CaptureChoice choice = dialogs.chooseCaptureFiles(nullptr);
        QCOMPARE(choice.outcome, CaptureChoice::Outcome::Cancelled);
        QVERIFY(choice.files.isEmpty());
    }

    void filterLabels() {
        const CaptureFileDialog dialog(nullptr);
        QCOMPARE(dialog.nameFilters(),
                 (QStringList{u"Log Files (*.kss)"_s, u"Text Files (*.txt)"_s,
                              u"SatNOGS Frame Lists (*.csv *.log *.txt)"_s, u"All Files (*.*)"_s}));
        QCOMPARE(dialog.selectedNameFilter(), u"Log Files (*.kss)"_s);
        QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFiles);
        QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
    }

    void filters_data() {
        QTest::addColumn<int>("downKeys");  // presses of Down on the filter box, as a user does
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("names");
        const QStringList all{u"NOTES"_s, u"a.kss"_s, u"b.txt"_s,   u"c.dat"_s,
                              u"d.csv"_s, u"e.log"_s, u"pass0812"_s};
        QTest::newRow("log files") << 0 << u"Log Files (*.kss)"_s << QStringList{u"a.kss"_s};
        QTest::newRow("text files") << 1 << u"Text Files (*.txt)"_s << QStringList{u"b.txt"_s};
        QTest::newRow("frame lists") << 2 << u"SatNOGS Frame Lists (*.csv *.log *.txt)"_s
                                     << QStringList{u"b.txt"_s, u"d.csv"_s, u"e.log"_s};
        QTest::newRow("frame lists, chosen by the program")
            << -1 << u"SatNOGS Frame Lists (*.csv *.log *.txt)"_s
            << QStringList{u"b.txt"_s, u"d.csv"_s, u"e.log"_s};
        QTest::newRow("all files, by key") << 3 << u"All Files (*.*)"_s << all;
        QTest::newRow("all files, chosen by the program") << -1 << u"All Files (*.*)"_s << all;
    }
    void filters() {
        QFETCH(int, downKeys);
        QFETCH(QString, filter);
        QFETCH(QStringList, names);
        QTemporaryDir dir;
        for (const QString& name : {u"a.kss"_s, u"b.txt"_s, u"c.dat"_s, u"d.csv"_s, u"e.log"_s,
                                    u"pass0812"_s, u"NOTES"_s}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        CaptureFileDialog dialog(nullptr);
        dialog.setDirectory(dir.path());
        dialog.show();
        if (downKeys < 0) {
            dialog.useFilter(filter);
        } else {
            auto* filterBox = dialog.findChild<QComboBox*>(u"fileTypeCombo"_s);
            QVERIFY(filterBox != nullptr);
            for (int i = 0; i < downKeys; ++i) {
                QTest::keyClick(filterBox, Qt::Key_Down);
            }
        }
        QCOMPARE(dialog.selectedNameFilter(), filter);
        // The file system model lists a directory on a thread of its own.
        QTRY_COMPARE(listed(dialog, dir.path()), names);
    }

    // The notice is shown and the call returns at once: the event loop, and with it the
    // reading of a TNC, goes on while the box is open; OK closes it.
    void aNoticeDoesNotWait() {
        tarn::QtDialogs dialogs;
        QWidget parent;
        parent.show();
        dialogs.showNotice(&parent, u"Recording"_s, u"could not be written"_s);
        auto* box = parent.findChild<QMessageBox*>();
        QVERIFY(box != nullptr);
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowModality(), Qt::NonModal);
        QCOMPARE(box->windowTitle(), u"Recording"_s);
        QCOMPARE(box->text(), u"could not be written"_s);
        QPointer<QMessageBox> watched(box);
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(watched.isNull());
    }
};

QTEST_MAIN(QtDialogsTest)
#include "qt_dialogs_test.moc"
