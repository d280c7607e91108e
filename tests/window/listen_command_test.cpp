// "Listen to TNC..." and "Stop Listening" against a KISS server of the test's own on the
// loopback address: the status texts, records that appear as they complete, the view that
// follows the newest record only while the user is on the last one, the recording as the
// current file that decodes to the records shown, opens and drops refused while listening,
// a refused connection, a server that never sends, a reconnect, and the full table; an AGW
// server and a serial port (a pseudo-terminal) as the source, and a serial device that goes.

#include <QAction>
#include <QMimeData>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <mutex>

#include "archive/archive.h"
#include "capture/capture_file.h"
#include "decoding/capture_decoder.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/kiss_server.h"
#include "tests/support/record_collector.h"
#include "tests/window/capture_files.h"
#include "tests/window/window_fixture.h"
#include "window/listen_command.h"

using namespace Qt::StringLiterals;
using tarn::CaptureChoice;
using tarn::ListenChoice;
using tarn::testing_support::bytesOf;
using tarn::testing_support::cycles;
using tarn::testing_support::KissTestServer;
using tarn::testing_support::WindowFixture;
using tarn::testing_support::writeCapture;
using Step = KissTestServer::Step;
using Message = tarn::testing_support::FakeDialogs::Message;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The status line with the time of the last frame heard, which is the clock's, as "T".
QString heard(const QString& status) {
    static const QRegularExpression time(u"last frame \\d\\d:\\d\\d:\\d\\d"_s);
    return QString(status).replace(time, u"last frame T"_s);
}

// Long enough for a loaded machine; only a fault takes this long.
constexpr int kPatience = 20000;

const tarn::SubframeGroups kGroups{
    {{200, 50, 150, 30}, {90, 95, 100, 120}, {15, 180, 3, 0x52}, {0x44, 0, 0, 0}}};

// A window whose conf.ini sends recordings into a directory of the test's own.
struct LiveWindow {
    // The archive is off unless `archivePath` names one; `more` is added to conf.ini.
    explicit LiveWindow(const QByteArray& recordPath = {}, const QByteArray& archivePath = {},
                        const QByteArray& more = {}) {
        const QByteArray path =
            recordPath.isEmpty() ? QFile::encodeName(program.filePath(u"passes"_s)) : recordPath;
        {
            QFile conf(program.filePath(u"conf.ini"_s));
            if (conf.open(QIODevice::WriteOnly)) {
                conf.write("KISS_SERVER=tnc.example.org:8100\r\nRECORD_PATH=" + path + "\r\n");
                conf.write(archivePath.isEmpty() ? QByteArray("ARCHIVE=NO\r\n")
                                                 : "ARCHIVE_PATH=" + archivePath + "\r\n");
                conf.write(more);
            }
        }
        f = std::make_unique<WindowFixture>(program.path());
    }

    void listenTo(std::uint16_t port, bool record = true) {
        listenTo(ListenChoice::kissServer(u"127.0.0.1"_s, port, record));
    }
    void listenTo(const ListenChoice& choice) {
        f->dialogs.nextListen = choice;
        f->window->listenToTnc();
    }
    QAction* action(const QString& name) const { return f->window->findChild<QAction*>(name); }
    QString server(std::uint16_t port) const { return u"127.0.0.1:"_s + QString::number(port); }

    // The records of the current file, decoded as a capture, against the stored ones.
    bool recordingHoldsTheStoredRecords() const {
        tarn::CaptureDecoder decoder;
        tarn::testing_support::RecordCollector decoded;
        tarn::decodeFile(f->state->currentFile, decoder, decoded);
        const int stored = f->state->records.recordCount();
        // The oldest records of a long session left the table; the recording keeps them.
        const std::size_t left = f->state->records.leftTable();
        if (decoded.records.size() < left + static_cast<std::size_t>(stored)) {
            return false;
        }
        for (int r = 1; r <= stored; ++r) {
            if (!(decoded.records[left + static_cast<std::size_t>(r - 1)] ==
                  f->state->records.entry(r))) {
                return false;
            }
        }
        return true;
    }

    QTemporaryDir program;
    std::unique_ptr<WindowFixture> f;
};

Bytes bytesOfCycles(int first, int count) {
    return cycles(first, count).bytes();
}

ListenChoice agwServer(std::uint16_t port) {
    ListenChoice choice = ListenChoice::kissServer(u"127.0.0.1"_s, 8001, true);
    choice.kind = tarn::LiveSource::Kind::Agw;
    choice.agwHost = u"127.0.0.1"_s;
    choice.agwPort = port;
    return choice;
}

ListenChoice serialPort(const QString& device) {
    ListenChoice choice = ListenChoice::kissServer(u"127.0.0.1"_s, 8001, true);
    choice.kind = tarn::LiveSource::Kind::Serial;
    choice.device = device;
    return choice;
}

// An AGW message of `kind` carrying `data`, for radio port 0.
QByteArray agwMessage(char kind, const Bytes& data) {
    QByteArray message(36, '\0');
    message[4] = kind;
    const auto length = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) {
        message[28 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
    }
    return message + QByteArray(reinterpret_cast<const char*>(data.data()),
                                static_cast<qsizetype>(data.size()));
}

// The frames of `count` cycles from `first` (as bytesOfCycles gives them) as 'K' messages,
// each sub-frame after a monitor text that the client is to skip.
QByteArray agwCycles(int first, int count) {
    QByteArray messages;
    for (int n = first; n < first + count; ++n) {
        messages +=
            agwMessage('K', tarn::capture::textTimeStampFrame(tarn::testing_support::stampOf(n)));
        const tarn::SubframeGroups groups = tarn::testing_support::groupsOf(n);
        for (std::uint8_t s = 0; s < 4; ++s) {
            messages += agwMessage('U', Bytes{'1', ':', 'F', 'm', ' ', 'Q', 'Z', '7', 'R', 'A'});
            messages += agwMessage('K', tarn::capture::telemetryFrame("QZ7RA", "CQ", s, groups[s]));
        }
    }
    return messages;
}

// An AGW server on the loopback address, on the test's own event loop: once a client has sent
// a whole header, it sends `messages` and keeps the connection open.
class AgwStandIn {
public:
    explicit AgwStandIn(QByteArray messages) : messages_(std::move(messages)) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            QTcpSocket* client = server_.nextPendingConnection();
            QObject::connect(client, &QTcpSocket::readyRead, client, [this, client] {
                const bool sent = asked_.size() >= 36;
                asked_ += client->readAll();
                if (!sent && asked_.size() >= 36) {
                    client->write(messages_);
                }
            });
        });
    }
    std::uint16_t port() const { return server_.serverPort(); }
    // What the client sent.
    const QByteArray& asked() const { return asked_; }

private:
    QTcpServer server_;
    QByteArray messages_;
    QByteArray asked_;
};

// A pseudo-terminal, the serial port of Dire Wolf's -p: the test writes at the master side,
// the window opens the other side by its name. Raw from the start, so that nothing written
// before the window has set up the port is changed on its way.
class PseudoTerminal {
public:
    PseudoTerminal() {
        char name[128] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
            termios raw{};
            ::tcgetattr(slave_, &raw);
            ::cfmakeraw(&raw);
            ::tcsetattr(slave_, TCSANOW, &raw);
            name_ = QString::fromLocal8Bit(name);
        }
    }
    ~PseudoTerminal() { unplug(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const QString& name() const { return name_; }
    bool write(const Bytes& bytes) const {
        return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Both sides closed: the device goes away, as a USB TNC pulled.
    void unplug() {
        for (int* fd : {&slave_, &master_}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QString name_;
};

// While it lives, no file of the process may grow beyond `bytes`: a write past it fails with
// EFBIG ("File too large") instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*signal_)(int) = SIG_DFL;
};

bool dropRefused(QWidget* window, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(window, &drop);
    return !enter.isAccepted() && !drop.isAccepted();
}

}  // namespace

class ListenCommandTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale::c()); }

    void listensShowsTheRecordsAndStops_data() {
        QTest::addColumn<int>("piece");
        QTest::newRow("all at once") << 0;
        QTest::newRow("byte by byte") << 1;
        QTest::newRow("pieces of 7") << 7;
        QTest::newRow("pieces of 150") << 150;
    }
    void listensShowsTheRecordsAndStops() {
        QFETCH(int, piece);
        KissTestServer server(
            {{Step::send(bytesOfCycles(0, 3), static_cast<std::size_t>(piece)), Step::hold()}});
        LiveWindow w;
        WindowFixture& f = *w.f;
        w.listenTo(server.port());
        QCOMPARE(f.dialogs.proposedServers.size(), 1u);
        QCOMPARE(f.dialogs.proposedServers[0].host, u"tnc.example.org"_s);
        QCOMPARE(f.dialogs.proposedServers[0].port, 8100);
        const QString listening = u"listening to "_s + w.server(server.port()) +
                                  u" - 12 frames, 6A: 3 records, 6B: 0 records, last frame T"_s;
        QTRY_COMPARE_WITH_TIMEOUT(heard(f.statusText()), listening, kPatience);
        QTRY_COMPARE_WITH_TIMEOUT(f.counter(), u"#3 / 3"_s, kPatience);
        QCOMPARE(f.chart().rowCount(), 3);
        QCOMPARE(f.frame1Caption(), u"prim Power Curr (mA)"_s);

        const QString current = QFile::decodeName(f.state->currentFile.c_str());
        QVERIFY2(current.startsWith(w.program.filePath(u"passes/tarn6-live-"_s)),
                 qPrintable(current));
        QVERIFY(current.endsWith(u".kss"_s));
        QVERIFY(QFile::exists(current));

        // One command at a time: no open and no drop while listening, nor a second listen.
        QVERIFY(!w.action(u"MenuFileOpen"_s)->isEnabled());
        QVERIFY(!w.action(u"MenuFileListen"_s)->isEnabled());
        QVERIFY(w.action(u"MenuFileStopListening"_s)->isEnabled());
        f.window->openChosenCaptures();
        QCOMPARE(f.dialogs.chooserShown, 0);
        QVERIFY(dropRefused(f.window.get(), current));
        f.window->listenToTnc();
        QCOMPARE(f.dialogs.proposedServers.size(), 1u);

        f.window->stopListening();
        QCOMPARE(heard(f.statusText()), u"stopped "_s + listening);
        QVERIFY(w.action(u"MenuFileOpen"_s)->isEnabled());
        QVERIFY(w.action(u"MenuFileListen"_s)->isEnabled());
        QVERIFY(!w.action(u"MenuFileStopListening"_s)->isEnabled());
        QCOMPARE(f.state->records.recordCount(), 3);
        QVERIFY(w.recordingHoldsTheStoredRecords());

        // The exports are named after the recording.
        f.window->writeCsv();
        QString csv = current;
        csv.replace(u".kss"_s, u".csv"_s);
        QCOMPARE(heard(f.statusText()), csv + u" has been written"_s);
        QVERIFY(f.dialogs.messages.empty());
    }

    // The session's records go into the archive as they come (within a second), as a source of
    // kind live: a record listened to and the recording opened later are one record.
    void aSessionAddsToTheArchive() {
        KissTestServer server({{Step::send(bytesOfCycles(0, 3)), Step::hold()}});
        QTemporaryDir dir;
        const QByteArray archivePath = QFile::encodeName(dir.filePath(u"archive.sqlite"_s));
        LiveWindow w({}, archivePath);
        WindowFixture& f = *w.f;
        w.listenTo(server.port());
        QTRY_COMPARE_WITH_TIMEOUT(f.counter(), u"#3 / 3"_s, kPatience);
        {
            // Written within a second, while the session goes on.
            tarn::archive::Archive archive(archivePath.toStdString(), {});
            QTRY_COMPARE_WITH_TIMEOUT(archive.recordCount({}, std::nullopt), std::uint64_t{3},
                                      kPatience);
        }
        f.window->stopListening();
        QVERIFY2(heard(f.statusText()).endsWith(u" - 3 records archived, 0 already there"_s),
                 qPrintable(heard(f.statusText())));
        const std::string recording = f.state->currentFile;
        f.dialogs.nextChoice = {CaptureChoice::Outcome::Chosen,
                                {QFile::decodeName(recording.c_str())}};
        f.window->openChosenCaptures();
        QVERIFY2(heard(f.statusText()).endsWith(u" - 0 records archived, 3 already there"_s),
                 qPrintable(heard(f.statusText())));
        tarn::archive::Archive archive(archivePath.toStdString(), {});
        const auto sources = archive.sources();
        QCOMPARE(sources.size(), std::size_t{2});
        QCOMPARE(sources[0].info.kind, tarn::archive::SourceKind::Live);
    }

    void theViewFollowsTheNewestRecordOnlyFromTheLast() {
        KissTestServer server(
            {{Step::send(bytesOfCycles(0, 2)), Step::pause(), Step::send(bytesOfCycles(2, 2)),
              Step::pause(), Step::send(bytesOfCycles(4, 2)), Step::hold()}});
        LiveWindow w;
        WindowFixture& f = *w.f;
        w.listenTo(server.port());
        QTRY_COMPARE_WITH_TIMEOUT(f.counter(), u"#2 / 2"_s, kPatience);
        QCOMPARE(f.label3(), QString::fromStdString(f.state->records.entry(2).rxTime));

        // The user goes back to the first record: new records leave the view there.
        f.scrollTo(1);
        f.window->showChannelChart(5);
        server.resume();
        QTRY_COMPARE_WITH_TIMEOUT(f.counter(), u"#1 / 4"_s, kPatience);
        QCOMPARE(f.label3(), QString::fromStdString(f.state->records.entry(1).rxTime));
        QCOMPARE(f.chart().rowCount(), 4);
        QCOMPARE(f.frame1Caption(), u"OBC Temp (C)"_s);  // the user's channel stays

        // Back on the last one, the view moves on with the next records.
        f.scrollTo(4);
        server.resume();
        QTRY_COMPARE_WITH_TIMEOUT(f.counter(), u"#6 / 6"_s, kPatience);
        QCOMPARE(f.label3(), QString::fromStdString(f.state->records.entry(6).rxTime));
        QCOMPARE(f.chart().rowCount(), 6);
        f.window->stopListening();
    }

    void aSourceThatCannotBeOpenedIsTriedAgain_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("reason");
        using Kind = tarn::LiveSource::Kind;
        QTest::newRow("KISS") << static_cast<int>(Kind::KissTcp) << QString()
                              << u"Connection refused"_s;
        QTest::newRow("AGW") << static_cast<int>(Kind::Agw) << QString() << u"Connection refused"_s;
        QTest::newRow("missing device") << static_cast<int>(Kind::Serial) << u"/dev/ttyUSB-none"_s
                                        << u"No such file or directory"_s;
        QTest::newRow("no serial port") << static_cast<int>(Kind::Serial) << u"/dev/null"_s
                                        << u"Inappropriate ioctl for device"_s;
    }
    void aSourceThatCannotBeOpenedIsTriedAgain() {
        QFETCH(int, kind);
        QFETCH(QString, device);
        QFETCH(QString, reason);
        const std::uint16_t port = KissTestServer::unusedPort();
        LiveWindow w;
        WindowFixture& f = *w.f;
        ListenChoice choice = ListenChoice::kissServer(u"127.0.0.1"_s, port, true);
        QString source = w.server(port);
        if (kind == static_cast<int>(tarn::LiveSource::Kind::Agw)) {
            choice = agwServer(port);
            source = u"agw:"_s + source;
        } else if (kind == static_cast<int>(tarn::LiveSource::Kind::Serial)) {
            choice = serialPort(device);
            source = device;
        }
        w.listenTo(choice);
        const QString refused = u"no connection to "_s + source + u": "_s + reason;
        QTRY_COMPARE_WITH_TIMEOUT(heard(f.statusText()), refused + u" - trying again in 1 s"_s,
                                  kPatience);
        QTRY_COMPARE_WITH_TIMEOUT(heard(f.statusText()), refused + u" - trying again in 2 s"_s,
                                  kPatience);
        f.window->stopListening();
        QCOMPARE(heard(f.statusText()),
                 u"stopped listening to "_s + source +
                     u" - 0 frames, 6A: 0 records, 6B: 0 records, nothing heard yet"_s);
        QVERIFY(f.dialogs.messages.empty());
    }

    // An AGW server is asked for raw frames and its 'K' frames are decoded as a KISS
    // server's frames would be, other messages skipped; the recording decodes to the same.
    void anAgwServersFramesAreDecoded() {
        AgwStandIn server(agwCycles(0, 3));
        LiveWindow w;
        WindowFixture& f = *w.f;
        w.listenTo(agwServer(server.port()));
        const QString listening = u"listening to agw:"_s + w.server(server.port()) +
                                  u" - 12 frames, 6A: 3 records, 6B: 0 records, last frame T"_s;
        QTRY_COMPARE_WITH_TIMEOUT(heard(f.statusText()), listening, kPatience);
        QCOMPARE(server.asked().size(), 36);
        QCOMPARE(server.asked()[4], 'k');
        QTRY_COMPARE_WITH_TIMEOUT(f.counter(), u"#3 / 3"_s, kPatience);
        QCOMPARE(f.label7(), u"TARN-6A   (QZ7RA  -> CQ)"_s);
        f.window->stopListening();
        QCOMPARE(heard(f.statusText()), u"stopped "_s + listening);
        QVERIFY(w.recordingHoldsTheStoredRecords());
        // The dialog proposes the AGW server the next time.
        f.window->listenToTnc();
        QCOMPARE(f.dialogs.proposedServers.back().kind, tarn::LiveSource::Kind::Agw);
        QCOMPARE(f.dialogs.proposedServers.back().agwPort, server.port());
        f.window->stopListening();
    }

    // A KISS TNC on a serial port: what it sends is decoded; the device going away is a lost
    // connection, tried again like one.
    void aSerialPortIsReadAndItsLossTriedAgain() {
        PseudoTerminal tnc;
        QVERIFY(!tnc.name().isEmpty());
        LiveWindow w;
        WindowFixture& f = *w.f;
        w.listenTo(serialPort(tnc.name()));
        QTRY_COMPARE_WITH_TIMEOUT(
            heard(f.statusText()),
            u"listening to "_s + tnc.name() +
                u" - 0 frames, 6A: 0 records, 6B: 0 records, nothing heard yet"_s,
            kPatience);
        QVERIFY(tnc.write(bytesOfCycles(0, 2)));
        QTRY_COMPARE_WITH_TIMEOUT(f.counter(), u"#2 / 2"_s, kPatience);
        QTRY_COMPARE_WITH_TIMEOUT(heard(f.statusText()),
                                  u"listening to "_s + tnc.name() +
                                      u" - 8 frames, 6A: 2 records, 6B: 0 records, last frame T"_s,
                                  kPatience);

        tnc.unplug();
        QTRY_COMPARE_WITH_TIMEOUT(
            heard(f.statusText()),
            u"connection to "_s + tnc.name() + u" lost: the device is gone - trying again in 1 s"_s,
            kPatience);
        QTRY_VERIFY_WITH_TIMEOUT(
            heard(f.statusText()).startsWith(u"no connection to "_s + tnc.name() + u": "_s) &&
                heard(f.statusText()).endsWith(u" - trying again in 2 s"_s),
            kPatience);
        f.window->stopListening();
        QCOMPARE(f.state->records.recordCount(), 2);
        QVERIFY(w.recordingHoldsTheStoredRecords());
    }

    void aServerThatNeverSendsLeavesTheWindowWorking() {
        KissTestServer server({{Step::hold()}});
        LiveWindow w;
        WindowFixture& f = *w.f;
        w.listenTo(server.port());
        const QString listening = u"listening to "_s + w.server(server.port()) +
                                  u" - 0 frames, 6A: 0 records, 6B: 0 records, nothing heard yet"_s;
        QTRY_COMPARE_WITH_TIMEOUT(heard(f.statusText()), listening, kPatience);
        // The other commands run meanwhile.
        f.window->showChannelChart(7);
        QCOMPARE(f.frame1Caption(), u"RX ACG Voltage (V)"_s);
        f.window->writeTlmReport();
        QVERIFY(heard(f.statusText()).endsWith(u".tlm has been written"_s));
        f.window->stopListening();
        QCOMPARE(heard(f.statusText()), u"stopped "_s + listening);
    }

    void aClosedConnectionIsTriedAgain() {
        KissTestServer server(
            {{Step::send(bytesOfCycles(0, 1))}, {Step::send(bytesOfCycles(1, 1)), Step::hold()}});
        LiveWindow w;
        WindowFixture& f = *w.f;
        w.listenTo(server.port());
        QTRY_COMPARE_WITH_TIMEOUT(heard(f.statusText()),
                                  u"connection to "_s + w.server(server.port()) +
                                      u" lost: the server closed the connection"
                                      u" - trying again in 1 s"_s,
                                  kPatience);
        QTRY_COMPARE_WITH_TIMEOUT(heard(f.statusText()),
                                  u"listening to "_s + w.server(server.port()) +
                                      u" - 8 frames, 6A: 2 records, 6B: 0 records, last frame T"_s,
                                  kPatience);
        QCOMPARE(server.accepted(), 2);
        f.window->stopListening();
        QVERIFY(w.recordingHoldsTheStoredRecords());
    }

    void aCycleBegunInAnOpenedCaptureEndsLive() {
        QTemporaryDir dir;
        tarn::capture::CaptureBuilder begun;
        begun.subframe("QZ7RA", "CQ", 0, kGroups[0])
            .subframe("QZ7RA", "CQ", 1, kGroups[1])
            .subframe("QZ7RA", "CQ", 2, kGroups[2]);
        tarn::capture::CaptureBuilder ended;
        ended.subframe("QZ7RA", "CQ", 3, kGroups[3]);
        KissTestServer server({{Step::send(ended.bytes()), Step::hold()}});
        LiveWindow w;
        WindowFixture& f = *w.f;
        f.dialogs.nextChoice = {CaptureChoice::Outcome::Chosen,
                                {writeCapture(dir.path(), u"begun.kss"_s, begun)}};
        f.window->openChosenCaptures();
        QCOMPARE(f.state->records.recordCount(), 0);
        w.listenTo(server.port());
        QTRY_COMPARE_WITH_TIMEOUT(f.counter(), u"#1 / 1"_s, kPatience);
        QCOMPARE(f.label7(), u"TARN-6A   (QZ7RA  -> CQ)"_s);
        f.window->stopListening();
    }

    // Told in the status line and once in a message that does not hold up reception.
    void aRecordingThatCannotBeMadeIsReportedAndListeningGoesOn() {
        QTemporaryDir dir;
        QFile plain(dir.filePath(u"file"_s));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        KissTestServer server({{Step::send(bytesOfCycles(0, 2)), Step::hold()}});
        LiveWindow w(QFile::encodeName(dir.filePath(u"file/passes"_s)));
        WindowFixture& f = *w.f;
        w.listenTo(server.port());
        QCOMPARE(f.dialogs.messages.size(), 1u);
        QCOMPARE(f.dialogs.messages[0].kind, Message::Kind::Notice);
        QVERIFY2(f.dialogs.messages[0].text.contains(u"could not be made: Not a directory"_s),
                 qPrintable(f.dialogs.messages[0].text));
        const QString listening =
            u"listening to "_s + w.server(server.port()) +
            u" - 8 frames, 6A: 2 records, 6B: 0 records, last frame T - not recorded: Not a directory"_s;
        QTRY_COMPARE_WITH_TIMEOUT(heard(f.statusText()), listening, kPatience);
        QCOMPARE(f.counter(), u"#2 / 2"_s);
        QVERIFY(QFile::decodeName(f.state->currentFile.c_str())
                    .startsWith(dir.filePath(u"file/passes/tarn6-live-"_s)));
        f.window->stopListening();
        QCOMPARE(heard(f.statusText()), u"stopped "_s + listening);
        QCOMPARE(f.dialogs.messages.size(), 1u);
    }

    // A recording that stops growing in the middle of a pass (a full disk; here a file size
    // limit, which fails the write the same way): listening goes on with every record, the
    // status line says why, one message tells it, and the recording holds the records up to
    // the failure.
    void aRecordingThatFailsMidPassIsReportedAndListeningGoesOn() {
        KissTestServer server({{Step::pause(), Step::send(bytesOfCycles(0, 20)), Step::hold()}});
        LiveWindow w;
        WindowFixture& f = *w.f;
        w.listenTo(server.port());
        QTRY_VERIFY_WITH_TIMEOUT(heard(f.statusText()).startsWith(u"listening to "_s), kPatience);
        {
            FileSizeLimit limit(4096);
            server.resume();
            QTRY_COMPARE_WITH_TIMEOUT(f.counter(), u"#20 / 20"_s, kPatience);
            QTRY_VERIFY_WITH_TIMEOUT(!f.dialogs.messages.empty(), kPatience);
        }
        const QString listening =
            u"listening to "_s + w.server(server.port()) +
            u" - 80 frames, 6A: 20 records, 6B: 0 records, last frame T - recording stopped: File too large"_s;
        QTRY_COMPARE_WITH_TIMEOUT(heard(f.statusText()), listening, kPatience);
        f.window->stopListening();
        QCOMPARE(heard(f.statusText()), u"stopped "_s + listening);
        QCOMPARE(f.dialogs.messages.size(), 1u);
        QCOMPARE(f.dialogs.messages[0].kind, Message::Kind::Notice);
        QVERIFY2(f.dialogs.messages[0].text.contains(u"could not be written: File too large"_s),
                 qPrintable(f.dialogs.messages[0].text));
        tarn::CaptureDecoder decoder;
        tarn::testing_support::RecordCollector decoded;
        tarn::decodeFile(f.state->currentFile, decoder, decoded);
        QVERIFY(!decoded.records.empty());
        QVERIFY(decoded.records.size() < 20u);
        for (std::size_t r = 0; r < decoded.records.size(); ++r) {
            QVERIFY(decoded.records[r] == f.state->records.entry(static_cast<int>(r + 1)));
        }
    }

    void withoutARecordingNoFileIsMade() {
        KissTestServer server({{Step::send(bytesOfCycles(0, 1)), Step::hold()}});
        LiveWindow w;
        WindowFixture& f = *w.f;
        w.listenTo(server.port(), false);
        QTRY_COMPARE_WITH_TIMEOUT(f.counter(), u"#1 / 1"_s, kPatience);
        f.window->stopListening();
        QVERIFY(!QFile::exists(QFile::decodeName(f.state->currentFile.c_str())));
        QVERIFY(f.dialogs.messages.empty());
    }

    // A full table keeps the newest 1000 records, and the status says how many left it; the
    // view stays on the record the user chose, the chart on the records in the table, and the
    // recording keeps every record.
    void aFullTableKeepsTheNewestAndTheRecordingEverything() {
        KissTestServer server({{Step::send(bytesOfCycles(0, 1000)), Step::pause(),
                                Step::send(bytesOfCycles(1000, 3)), Step::hold()}});
        LiveWindow w;
        WindowFixture& f = *w.f;
        w.listenTo(server.port());
        QTRY_COMPARE_WITH_TIMEOUT(f.counter(), u"#1000 / 1000"_s, kPatience);
        // The cycle's number is in its payload (capture_files.h).
        const auto cycleIn = [&f](int entry) {
            return static_cast<int>(f.state->records.entry(entry).groups[2][2]);
        };
        f.scrollTo(5);
        QCOMPARE(cycleIn(5), 4);
        const QString chosen = f.label3();

        server.resume();
        const QString full = u"listening to "_s + w.server(server.port()) +
                             u" - 4012 frames, 6A: 1003 records, 6B: 0 records, last frame T - the "
                             u"newest 1000 records shown,"
                             u" 3 older ones left the table"_s;
        QTRY_COMPARE_WITH_TIMEOUT(heard(f.statusText()), full, kPatience);
        QTRY_COMPARE_WITH_TIMEOUT(f.counter(), u"#2 / 1000"_s, kPatience);
        QCOMPARE(cycleIn(2), 4);
        QCOMPARE(f.label3(), chosen);
        QCOMPARE(cycleIn(1), 3);
        QCOMPARE(cycleIn(1000), 1002 % 256);
        QCOMPARE(f.chart().rowCount(), 1000);

        f.scrollTo(1000);
        f.window->stopListening();
        QCOMPARE(heard(f.statusText()), u"stopped "_s + full);
        tarn::CaptureDecoder decoder;
        tarn::testing_support::RecordCollector decoded;
        tarn::decodeFile(f.state->currentFile, decoder, decoded);
        QCOMPARE(decoded.records.size(), 1003u);
        QVERIFY(w.recordingHoldsTheStoredRecords());

        // The CSV of the table says that it holds only the newest.
        f.window->writeCsv();
        QVERIFY2(heard(f.statusText())
                     .endsWith(u" - it holds the 1000 kept records; 3 were not kept:"
                               u" the table is full"_s),
                 qPrintable(heard(f.statusText())));
    }

    // Connected and nothing heard for LIVE_SILENCE_MINUTES: the status line says so until a
    // frame comes, and again after the same silence since that frame. The connection has TCP
    // keep-alive on, probing after 60 s idle, so that a TNC that vanished is found.
    void silenceIsToldAndKeepAliveIsOn() {
        KissTestServer server({{Step::pause(), Step::send(bytesOfCycles(0, 1)), Step::hold()}});
        QTemporaryDir dir;
        WindowFixture::useSettingsIn(dir.path());
        tarn::ProgramState state;
        state.recordPath = QFile::encodeName(dir.path()).toStdString();
        state.settings.liveSilenceMinutes = 10;
        tarn::testing_support::FakeDialogs dialogs;
        dialogs.nextListen = ListenChoice::kissServer(u"127.0.0.1"_s, server.port(), false);
        tarn::ListenCommand command(state, dialogs, nullptr);
        std::uint64_t now = 1773479525000;  // 2026-03-14 09:12:05 UTC
        command.setClock([&now] { return now; });
        QString status;
        connect(&command, &tarn::ListenCommand::statusChanged, this,
                [&status](const QString& text) { status = text; });
        command.listen();
        const QString listening = u"listening to 127.0.0.1:"_s + QString::number(server.port());
        QTRY_COMPARE_WITH_TIMEOUT(
            heard(status),
            listening + u" - 0 frames, 6A: 0 records, 6B: 0 records, nothing heard yet"_s,
            kPatience);

        auto* socket = command.findChild<QTcpSocket*>();
        QVERIFY(socket != nullptr);
        const auto option = [socket](int level, int name) {
            int value = 0;
            socklen_t size = sizeof value;
            ::getsockopt(static_cast<int>(socket->socketDescriptor()), level, name, &value, &size);
            return value;
        };
        QCOMPARE(option(SOL_SOCKET, SO_KEEPALIVE), 1);
        QCOMPARE(option(IPPROTO_TCP, TCP_KEEPIDLE), 60);

        now += 10 * 60000;
        QTRY_COMPARE_WITH_TIMEOUT(
            heard(status),
            listening +
                u" - 0 frames, 6A: 0 records, 6B: 0 records, nothing heard yet - nothing heard for 10 min"_s,
            kPatience);
        server.resume();
        QTRY_COMPARE_WITH_TIMEOUT(
            heard(status), listening + u" - 4 frames, 6A: 1 record, 6B: 0 records, last frame T"_s,
            kPatience);
        now += 10 * 60000;
        QTRY_COMPARE_WITH_TIMEOUT(
            heard(status),
            listening +
                u" - 4 frames, 6A: 1 record, 6B: 0 records, last frame T - nothing heard for 10 min"_s,
            kPatience);
        command.stop();
        QCOMPARE(heard(status), u"stopped "_s + listening +
                                    u" - 4 frames, 6A: 1 record, 6B: 0 records, last frame T"_s);
    }

    // With the station's settings and INFLUX_URL, the satellites' frames go to the SatNOGS
    // database and the records to InfluxDB while the pass is heard, each once and in order,
    // and the status line counts them.
    void framesAndRecordsAreSentOn() {
        std::mutex mutex;
        std::vector<std::string> frames;
        int lines = 0;
        tarn::testing_support::HttpStandIn standIn([&](const auto& request) {
            tarn::testing_support::HttpAnswer answer;
            const std::lock_guard lock(mutex);
            if (request.target == "/api/telemetry/") {
                frames.push_back(tarn::testing_support::formValue(request.body, "frame"));
                answer.status = 201;
            } else if (request.target == "/write?db=tarn&precision=ms") {
                lines +=
                    static_cast<int>(std::count(request.body.begin(), request.body.end(), '\n'));
                answer.status = 204;
            } else {
                answer.status = 404;
            }
            return answer;
        });
        const QByteArray url = QByteArray::fromStdString(standIn.url());
        KissTestServer server({{Step::send(bytesOfCycles(0, 3)), Step::hold()}});
        LiveWindow w({}, {},
                     "STATION_CALLSIGN=DL0TST\nSTATION_LATITUDE=49.73145\n"
                     "STATION_LONGITUDE=8.95564\nNORAD_ID_A=99901\nNORAD_ID_B=99902\n"
                     "SIDS_URL=" +
                         url + "/api/telemetry/\nINFLUX_URL=" + url + "/write?db=tarn\n");
        WindowFixture& f = *w.f;
        ListenChoice choice = ListenChoice::kissServer(u"127.0.0.1"_s, server.port(), false);
        choice.submit = true;
        choice.influx = true;
        w.listenTo(choice);
        QVERIFY(f.dialogs.offers.back().noSubmitting.isEmpty());
        QVERIFY(f.dialogs.offers.back().noInflux.isEmpty());
        QCOMPARE(f.dialogs.offers.back().influxServer, QString::fromLatin1(url + "/write"));
        const QString sent =
            u"listening to "_s + w.server(server.port()) +
            u" - 12 frames, 6A: 3 records, 6B: 0 records, last frame T - 12 sent, 0 waiting"
            u" - InfluxDB: 3 written, 0 waiting"_s;
        QTRY_COMPARE_WITH_TIMEOUT(heard(f.statusText()), sent, kPatience);
        f.window->stopListening();
        QCOMPARE(heard(f.statusText()), u"stopped "_s + sent);

        std::vector<std::string> expected;
        for (int n = 0; n < 3; ++n) {
            const tarn::SubframeGroups groups = tarn::testing_support::groupsOf(n);
            for (std::uint8_t sub = 0; sub < 4; ++sub) {
                const Bytes frame = tarn::capture::telemetryFrame("QZ7RA", "CQ", sub, groups[sub]);
                // The AX.25 frame without the KISS command byte.
                expected.push_back(QByteArray(reinterpret_cast<const char*>(frame.data()) + 1,
                                              static_cast<qsizetype>(frame.size() - 1))
                                       .toHex()
                                       .toUpper()
                                       .toStdString());
            }
        }
        const std::lock_guard lock(mutex);
        QCOMPARE(frames, expected);
        QCOMPARE(lines, 3);
    }

    // Without them the dialog says what is missing, and nothing is sent however it was asked.
    void withoutTheSettingsNothingIsSent() {
        KissTestServer server({{Step::send(bytesOfCycles(0, 1)), Step::hold()}});
        LiveWindow w;
        WindowFixture& f = *w.f;
        ListenChoice choice = ListenChoice::kissServer(u"127.0.0.1"_s, server.port(), false);
        choice.submit = true;
        choice.influx = true;
        w.listenTo(choice);
        QVERIFY2(f.dialogs.offers.back().noSubmitting.endsWith(
                     u"conf.ini lacks STATION_CALLSIGN, STATION_LATITUDE, STATION_LONGITUDE,"
                     u" NORAD_ID_A and NORAD_ID_B"_s),
                 qPrintable(f.dialogs.offers.back().noSubmitting));
        QCOMPARE(f.dialogs.offers.back().noInflux, u"INFLUX_URL is not set in conf.ini"_s);
        const QString listening = u"listening to "_s + w.server(server.port()) +
                                  u" - 4 frames, 6A: 1 record, 6B: 0 records, last frame T"_s;
        QTRY_COMPARE_WITH_TIMEOUT(heard(f.statusText()), listening, kPatience);
        f.window->stopListening();
        QCOMPARE(heard(f.statusText()), u"stopped "_s + listening);
    }
};

QTEST_MAIN(ListenCommandTest)
#include "listen_command_test.moc"
