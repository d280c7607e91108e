// The Listen dialog's answer from what is typed: a host alone takes the port field's port,
// HOST:PORT in the host field names its own port, an IPv6 address with or without brackets.

#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include "window/listen_dialog.h"

namespace tarn {

using namespace Qt::StringLiterals;

class ListenDialogTest : public QObject {
    Q_OBJECT

private slots:
    void theServerTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        struct Case {
            const char* name;
            QString typed;
            QString host;
            int port;
        };
        const Case cases[] = {
            {"host alone", u"localhost"_s, u"localhost"_s, 8001},
            {"host and port", u"localhost:8100"_s, u"localhost"_s, 8100},
            {"address and port", u" 192.168.1.20:8001 "_s, u"192.168.1.20"_s, 8001},
            {"IPv6 in brackets with a port", u"[::1]:8002"_s, u"::1"_s, 8002},
            {"IPv6 in brackets", u"[::1]"_s, u"::1"_s, 8001},
        };
        for (const Case& c : cases) {
            QTest::newRow(c.name) << c.typed << c.host << c.port;
        }
    }

    void theServerTyped() {
        QFETCH(QString, typed);
        QFETCH(QString, host);
        QFETCH(int, port);
        ListenDialog dialog({ListenChoice::Outcome::Chosen, u"earlier"_s, 8001, true});
        dialog.findChild<QLineEdit*>(u"Host"_s)->setText(typed);
        const ListenChoice choice = dialog.choice();
        QCOMPARE(choice.host, host);
        QCOMPARE(static_cast<int>(choice.port), port);
    }
};

}  // namespace tarn

QTEST_MAIN(tarn::ListenDialogTest)
#include "listen_dialog_test.moc"
