// The Listen dialog's answer from what is typed: a host alone takes the port field's port,
// HOST:PORT in the host field names its own port, an IPv6 address with or without brackets,
// for KISS and for AGW alike; the three kinds of source with the fields of each, each TCP kind
// keeping its own server; the serial ports offered and a path typed; the sending on to the
// SatNOGS database and InfluxDB, offered as conf.ini allows; and the answer kept in the user's
// settings for the next time.

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "window/listen_choice.h"
#include "window/listen_dialog.h"

namespace tarn {

using namespace Qt::StringLiterals;
using Kind = LiveSource::Kind;

namespace {

ListenChoice proposal(Kind kind) {
    ListenChoice proposed = ListenChoice::kissServer(u"earlier"_s, 8001, true);
    proposed.kind = kind;
    proposed.agwHost = u"agw.earlier"_s;
    return proposed;
}

// Chooses the kind whose item reads `text`, as the user would.
void chooseKind(ListenDialog& dialog, const QString& text) {
    auto* kind = dialog.findChild<QComboBox*>(u"Source"_s);
    const int index = kind->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    kind->setCurrentIndex(index);
}

QLineEdit* host(ListenDialog& dialog) {
    return dialog.findChild<QLineEdit*>(u"Host"_s);
}
QSpinBox* port(ListenDialog& dialog) {
    return dialog.findChild<QSpinBox*>(u"Port"_s);
}
QComboBox* device(ListenDialog& dialog) {
    return dialog.findChild<QComboBox*>(u"SerialPort"_s);
}
bool okEnabled(ListenDialog& dialog) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text().remove(u'&') == u"OK"_s) {
            return button->isEnabled();
        }
    }
    return false;
}
bool rowShown(ListenDialog& dialog, QWidget* field) {
    return dialog.findChild<QFormLayout*>()->isRowVisible(field);
}

}  // namespace

class ListenDialogTest : public QObject {
    Q_OBJECT

private slots:
    void theServerTyped_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        struct Case {
            const char* name;
            Kind kind;
            QString typed;
            QString host;
            int port;
        };
        const Case cases[] = {
            {"host alone", Kind::KissTcp, u"localhost"_s, u"localhost"_s, 8001},
            {"host and port", Kind::KissTcp, u"localhost:8100"_s, u"localhost"_s, 8100},
            {"address and port", Kind::KissTcp, u" 192.168.1.20:8001 "_s, u"192.168.1.20"_s, 8001},
            {"IPv6 in brackets with a port", Kind::KissTcp, u"[::1]:8002"_s, u"::1"_s, 8002},
            {"IPv6 in brackets", Kind::KissTcp, u"[::1]"_s, u"::1"_s, 8001},
            {"AGW host alone", Kind::Agw, u"localhost"_s, u"localhost"_s, 8000},
            {"AGW host and port", Kind::Agw, u"soundmodem.lan:8010"_s, u"soundmodem.lan"_s, 8010},
        };
        for (const Case& c : cases) {
            QTest::newRow(c.name) << static_cast<int>(c.kind) << c.typed << c.host << c.port;
        }
    }

    void theServerTyped() {
        QFETCH(int, kind);
        QFETCH(QString, typed);
        QFETCH(QString, host);
        QFETCH(int, port);
        ListenDialog dialog(proposal(static_cast<Kind>(kind)), {});
        tarn::host(dialog)->setText(typed);
        const ListenChoice choice = dialog.choice();
        QCOMPARE(static_cast<int>(choice.kind), kind);
        const LiveSource source = sourceOf(choice);
        QCOMPARE(QString::fromStdString(source.server.host), host);
        QCOMPARE(static_cast<int>(source.server.port), port);
    }

    // Each TCP kind keeps its own server while the user switches, and a serial port shows
    // its own fields in place of the host and port.
    void theKindsShowTheirOwnFields() {
        ListenDialog dialog(proposal(Kind::KissTcp), {});
        QCOMPARE(host(dialog)->text(), u"earlier"_s);
        QVERIFY(rowShown(dialog, host(dialog)));
        QVERIFY(!rowShown(dialog, device(dialog)));

        chooseKind(dialog, u"AGW over TCP"_s);
        QCOMPARE(host(dialog)->text(), u"agw.earlier"_s);
        QCOMPARE(port(dialog)->value(), 8000);
        host(dialog)->setText(u"direwolf.lan"_s);

        chooseKind(dialog, u"Serial port"_s);
        QVERIFY(!rowShown(dialog, host(dialog)));
        QVERIFY(!rowShown(dialog, port(dialog)));
        QVERIFY(rowShown(dialog, device(dialog)));

        chooseKind(dialog, u"KISS over TCP"_s);
        QCOMPARE(host(dialog)->text(), u"earlier"_s);
        QCOMPARE(port(dialog)->value(), 8001);
        const ListenChoice choice = dialog.choice();
        QCOMPARE(choice.kind, Kind::KissTcp);
        QCOMPARE(choice.agwHost, u"direwolf.lan"_s);
        QCOMPARE(sourceOf(choice).text(), "earlier:8001");
    }

    // The ports found are offered, the first one proposed when none was chosen before; any
    // path may be typed; OK needs one.
    void aSerialPortFoundOrTyped() {
        ListenOffer offer;
        offer.serialPorts = {u"/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0"_s,
                             u"/dev/ttyUSB0"_s};
        ListenDialog dialog(proposal(Kind::Serial), offer);
        QCOMPARE(device(dialog)->count(), 2);
        QCOMPARE(device(dialog)->currentText(), offer.serialPorts[0]);
        QCOMPARE(dialog.findChild<QComboBox*>(u"Speed"_s)->currentText(), u"9600 bit/s"_s);
        QVERIFY(okEnabled(dialog));

        device(dialog)->setEditText(u" /dev/pts/3 "_s);
        dialog.findChild<QComboBox*>(u"Speed"_s)->setCurrentText(u"38400 bit/s"_s);
        ListenChoice choice = dialog.choice();
        QCOMPARE(sourceOf(choice).text(), "/dev/pts/3");
        QCOMPARE(choice.baud, 38400u);

        device(dialog)->setEditText(QString());
        QVERIFY(!okEnabled(dialog));
        chooseKind(dialog, u"KISS over TCP"_s);
        QVERIFY(okEnabled(dialog));
        host(dialog)->setText(u"  "_s);
        QVERIFY(!okEnabled(dialog));
    }

    // A choice conf.ini allows is offered as it was chosen the last time; one it does not
    // allow is disabled, with what is missing beneath it, and stays as it was chosen.
    void theSendingOnAsConfIniAllows_data() {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("allowed") << true;
        QTest::newRow("not allowed") << false;
    }
    void theSendingOnAsConfIniAllows() {
        QFETCH(bool, allowed);
        ListenChoice proposed = proposal(Kind::KissTcp);
        proposed.submit = true;
        proposed.influx = true;
        ListenOffer offer;
        if (allowed) {
            offer.influxServer = u"http://localhost:8086/write"_s;
        } else {
            offer.noSubmitting = u"conf.ini lacks STATION_CALLSIGN and NORAD_ID_B"_s;
            offer.noInflux = u"INFLUX_URL is not set in conf.ini"_s;
        }
        ListenDialog dialog(proposed, offer);
        auto* submit = dialog.findChild<QCheckBox*>(u"Submit"_s);
        auto* influx = dialog.findChild<QCheckBox*>(u"Influx"_s);
        QCOMPARE(submit->text(), u"Send the frames to the SatNOGS database"_s);
        QCOMPARE(submit->isEnabled(), allowed);
        QCOMPARE(submit->isChecked(), allowed);
        QCOMPARE(influx->isEnabled(), allowed);
        const auto* submitHint = dialog.findChild<QLabel*>(u"SubmitHint"_s);
        const auto* influxHint = dialog.findChild<QLabel*>(u"InfluxHint"_s);
        if (allowed) {
            QCOMPARE(influx->text(),
                     u"Write the records to InfluxDB at http://localhost:8086/write"_s);
            QVERIFY(submitHint == nullptr && influxHint == nullptr);
            submit->setChecked(false);
            QCOMPARE(dialog.choice().submit, false);
        } else {
            QCOMPARE(submitHint->text(), offer.noSubmitting);
            QCOMPARE(influxHint->text(), offer.noInflux);
            QCOMPARE(dialog.choice().submit, true);
        }
        QCOMPARE(dialog.choice().influx, true);
    }

    // What was chosen is proposed the next time; a kept value that is no longer usable
    // leaves the proposal.
    void theChoiceIsKept() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"listen.ini"_s);
        ListenChoice chosen = proposal(Kind::Agw);
        chosen.agwHost = u"::1"_s;
        chosen.agwPort = 8010;
        chosen.device = u"/dev/ttyACM0"_s;
        chosen.baud = 19200;
        chosen.record = false;
        chosen.submit = true;
        {
            QSettings settings(path, QSettings::IniFormat);
            saveListenChoice(settings, chosen);
        }
        QSettings settings(path, QSettings::IniFormat);
        const ListenChoice loaded = loadListenChoice(settings, proposal(Kind::KissTcp));
        QCOMPARE(loaded.kind, Kind::Agw);
        QCOMPARE(sourceOf(loaded).text(), "agw:[::1]:8010");
        QCOMPARE(loaded.host, u"earlier"_s);
        QCOMPARE(loaded.device, u"/dev/ttyACM0"_s);
        QCOMPARE(loaded.baud, 19200u);
        QCOMPARE(loaded.record, false);
        QCOMPARE(loaded.submit, true);
        QCOMPARE(loaded.influx, false);

        settings.setValue(u"Listen/Source"_s, u"carrier pigeon"_s);
        settings.setValue(u"Listen/AgwServer"_s, u"no port"_s);
        settings.setValue(u"Listen/Speed"_s, 9601);
        const ListenChoice kept = loadListenChoice(settings, proposal(Kind::KissTcp));
        QCOMPARE(kept.kind, Kind::KissTcp);
        QCOMPARE(kept.agwHost, u"agw.earlier"_s);
        QCOMPARE(kept.baud, 9600u);
    }
};

}  // namespace tarn

QTEST_MAIN(tarn::ListenDialogTest)
#include "listen_dialog_test.moc"
