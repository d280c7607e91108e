// The capture chooser: no selection is too large for it, and its three filters, "All Files
// (*.*)" listing files without an extension too.

#include <QAbstractProxyModel>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>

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

}  // namespace

class QtDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void everySelectionIsTaken_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("one file") << QStringList{u"/logs/pass1.kss"_s};
        QTest::newRow("two files") << QStringList{u"/logs/pass1.kss"_s, u"/logs/p2.kss"_s};
        // Far more than the 2048 characters a bounded file-name buffer would have held.
        QStringList many;
        for (int i = 0; i < 400; ++i) {
            many.append(
                u"/home/station/captures/2026/march/pass-%1.kss"_s.arg(i, 4, 10, QChar(u'0')));
        }
        QTest::newRow("400 files, 18800 characters") << many;
    }
    void everySelectionIsTaken() {
        QFETCH(QStringList, paths);
        const CaptureChoice choice = tarn::QtDialogs::acceptedChoice(paths);
        QCOMPARE(choice.outcome, CaptureChoice::Outcome::Chosen);
        QCOMPARE(choice.files, paths);
    }

    void nothingChosenIsACancel() {
        QCOMPARE(tarn::QtDialogs::acceptedChoice({}).outcome, CaptureChoice::Outcome::Cancelled);
    }

    void filterLabels() {
        const CaptureFileDialog dialog(nullptr);
        QCOMPARE(dialog.nameFilters(), (QStringList{u"Log Files (*.kss)"_s, u"Text Files (*.txt)"_s,
                                                    u"All Files (*.*)"_s}));
        QCOMPARE(dialog.selectedNameFilter(), u"Log Files (*.kss)"_s);
        QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFiles);
        QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
    }

    void filters_data() {
        QTest::addColumn<int>("downKeys");  // presses of Down on the filter box, as a user does
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("names");
        const QStringList all{u"NOTES"_s, u"a.kss"_s, u"b.txt"_s, u"c.dat"_s, u"pass0812"_s};
        QTest::newRow("log files") << 0 << u"Log Files (*.kss)"_s << QStringList{u"a.kss"_s};
        QTest::newRow("text files") << 1 << u"Text Files (*.txt)"_s << QStringList{u"b.txt"_s};
        QTest::newRow("all files, by key") << 2 << u"All Files (*.*)"_s << all;
        QTest::newRow("all files, chosen by the program") << -1 << u"All Files (*.*)"_s << all;
    }
    void filters() {
        QFETCH(int, downKeys);
        QFETCH(QString, filter);
        QFETCH(QStringList, names);
        QTemporaryDir dir;
        for (const QString& name :
             {u"a.kss"_s, u"b.txt"_s, u"c.dat"_s, u"pass0812"_s, u"NOTES"_s}) {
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
