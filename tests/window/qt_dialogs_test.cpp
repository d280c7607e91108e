// The capture chooser's measure of a selection against its file-name buffer.

#include <QTest>

#include "window/qt_dialogs.h"

using namespace Qt::StringLiterals;

class QtDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void returnedTextLength_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<qsizetype>("length");
        QTest::newRow("one file: its full path")
            << QStringList{u"/logs/pass1.kss"_s} << qsizetype(15);
        // "/logs", then "pass1.kss" and "p2.kss", each behind a separator.
        QTest::newRow("two files: directory and names")
            << QStringList{u"/logs/pass1.kss"_s, u"/logs/p2.kss"_s} << qsizetype(5 + 10 + 7);
        QTest::newRow("files in the root")
            << QStringList{u"/a.kss"_s, u"/b.kss"_s} << qsizetype(1 + 6 + 6);
    }
    void returnedTextLength() {
        QFETCH(QStringList, paths);
        QFETCH(qsizetype, length);
        QCOMPARE(tarn::QtDialogs::returnedTextLength(paths), length);
    }
};

QTEST_MAIN(QtDialogsTest)
#include "qt_dialogs_test.moc"
