/*
 * Turns the Listen dialog's answer into a LiveSource and carries it between the settings group
 * "Listen" and a ListenChoice. Loading starts from the caller's proposal and replaces a field only
 * when the kept value can be used, so a damaged or empty group still gives a complete choice. Both
 * directions share one table of kind names, and a server is kept as a single text.
 */
#include "window/listen_choice.h"

#include <QSettings>

#include <utility>

#include "live/server_address.h"
#include "platform/serial_port.h"

namespace tarn {

using namespace Qt::StringLiterals;

namespace {

struct KindName {
    LiveSource::Kind kind;
    QLatin1StringView name;
};
// These names stand in the users' settings. A changed name would no longer match what was kept,
// and the proposed kind would stay.
constexpr KindName kKindNames[] = {
    {LiveSource::Kind::KissTcp, QLatin1StringView("kiss")},
    {LiveSource::Kind::Agw, QLatin1StringView("agw")},
    {LiveSource::Kind::Serial, QLatin1StringView("serial")},
};

QString serverText(const QString& host, quint16 port) {
    return QString::fromStdString(ServerAddress{host.toStdString(), port}.text());
}

// Reads HOST:PORT at `key` into `host` and `port`; leaves them when it is none.
void readServer(const QSettings& settings, const QString& key, QString& host, quint16& port) {
    // Host and port change together or not at all, so a kept host never ends up with a proposed
    // port.
    if (const auto server = parseServerAddress(settings.value(key).toString().toStdString())) {
        host = QString::fromStdString(server->host);
        port = server->port;
    }
}

}  // namespace

// Takes only the fields of the chosen kind; the source's other part stays empty.
LiveSource sourceOf(const ListenChoice& choice) {
    switch (choice.kind) {
    case LiveSource::Kind::Agw:
        return {LiveSource::Kind::Agw, {choice.agwHost.toStdString(), choice.agwPort}, {}};
    case LiveSource::Kind::Serial:
        return {LiveSource::Kind::Serial, {}, choice.device.toStdString()};
    case LiveSource::Kind::KissTcp:
        break;
    }
    return {LiveSource::Kind::KissTcp, {choice.host.toStdString(), choice.port}, {}};
}

ListenChoice loadListenChoice(QSettings& settings, ListenChoice proposed) {
    settings.beginGroup(u"Listen"_s);
    const QString kind = settings.value(u"Source"_s).toString();
    for (const KindName& known : kKindNames) {
        if (kind == known.name) {
            proposed.kind = known.kind;
        }
    }
    readServer(settings, u"KissServer"_s, proposed.host, proposed.port);
    readServer(settings, u"AgwServer"_s, proposed.agwHost, proposed.agwPort);
    if (const QString device = settings.value(u"SerialPort"_s).toString(); !device.isEmpty()) {
        proposed.device = device;
    }
    bool ok = false;
    // Text that is no number leaves ok false, and a number must also be a speed the platform code
    // accepts.
    if (const uint baud = settings.value(u"Speed"_s).toUInt(&ok);
        ok && platform::isSerialSpeed(baud)) {
        proposed.baud = baud;
    }
    for (const auto& [key, value] :
         {std::pair{u"Record"_s, &proposed.record}, std::pair{u"Submit"_s, &proposed.submit},
          std::pair{u"Influx"_s, &proposed.influx}}) {
        // A missing key would read as false through toBool(), which would switch off an option
        // proposed as on; hence the test for validity.
        if (const QVariant kept = settings.value(key); kept.isValid()) {
            *value = kept.toBool();
        }
    }
    settings.endGroup();
    return proposed;
}

// Writes the fields of all kinds, not just the chosen one, so that switching the source later
// finds the earlier server or device again.
void saveListenChoice(QSettings& settings, const ListenChoice& choice) {
    settings.beginGroup(u"Listen"_s);
    for (const KindName& known : kKindNames) {
        if (choice.kind == known.kind) {
            settings.setValue(u"Source"_s, QString(known.name));
        }
    }
    settings.setValue(u"KissServer"_s, serverText(choice.host, choice.port));
    settings.setValue(u"AgwServer"_s, serverText(choice.agwHost, choice.agwPort));
    settings.setValue(u"SerialPort"_s, choice.device);
    settings.setValue(u"Speed"_s, choice.baud);
    settings.setValue(u"Record"_s, choice.record);
    settings.setValue(u"Submit"_s, choice.submit);
    settings.setValue(u"Influx"_s, choice.influx);
    settings.endGroup();
}

}  // namespace tarn
