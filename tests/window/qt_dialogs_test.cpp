// The capture chooser: no selection is too large for it, and its filters, "All Files
// (*.*)" listing files without an extension too.

#include <QAbstractProxyModel>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include "window/capture_file_dialog.h"
#include "window/qt_dialogs.h"

using namespace Qt::StringLiterals;
using tarn::CaptureChoice;
using tarn::CaptureFileDialog;

namespace {

// The names the dialog lists in `directory`, sorted.
QStringList listed(const CaptureFileDialog& dialog, const QString& directory) {
    const QAbstractProxyModel* proxy = dialog.proxyModel();
    const auto* files = qobject_cast<const QFileSystemModel*>(proxy->sourceModel());
    const QModelIndex root = proxy->mapFromSource(files->index(directory));
    QStringList names;
    for (int r = 0; r < proxy->rowCount(root); ++r) {
        names.append(proxy->index(r, 0, root).data().toString());
    }
    names.sort();
    return names;
}

// Answers the chooser that QtDialogs opens next, as a user does: goes to `directory`, types
// `typed` into its file-name box and presses Return; or Cancel when `typed` is empty.
void answerNextChooser(const QString& directory, const QString& typed) {
    QTimer::singleShot(10, [directory, typed] {
        QFileDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<QFileDialog*>(widget); shown && shown->isVisible()) {
                dialog = shown;
            }
        }
        if (dialog == nullptr) {
            answerNextChooser(directory, typed);  // not open yet
            return;
        }
        if (typed.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(directory);
        auto* nameBox = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
        QVERIFY(nameBox != nullptr);
        nameBox->setText(typed);
        QTest::keyClick(nameBox, Qt::Key_Return);
    });
}

}  // namespace

class QtDialogsTest : public QObject {
    Q_OBJECT

private slots:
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
};

QTEST_MAIN(QtDialogsTest)
#include "qt_dialogs_test.moc"
