// The delay from the arrival of the frame that completes a cycle to its record on screen:
// the main window listens to a KISS server in the same process (QTcpServer on the loopback
// address), which sends a cycle every INTERVAL milliseconds; the delay of a record runs from
// the moment its last sub-frame was handed to the socket to the first paint of the record
// counter that shows it. Prints the median, the 90th percentile and the longest delay.
//
//   live-delay [CYCLES [INTERVAL_MS]]     (default 40 cycles, one every 300 ms)
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM names another (xcb under Xvfb).

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QHostAddress>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "state/program_state.h"
#include "tools/capture_builder.h"
#include "window/dialogs.h"
#include "window/main_window.h"

namespace {

using namespace Qt::StringLiterals;

class ListenDialogs final : public tarn::Dialogs {
public:
    tarn::CaptureChoice chooseCaptureFiles(QWidget*) override { return {}; }
    void showOpenError(QWidget*, const QString&) override {}
    void showError(QWidget*, const QString& text) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    void showNotice(QWidget*, const QString&, const QString&) override {}
    tarn::ListenChoice askListenServer(QWidget*, const tarn::ListenChoice&,
                                       const tarn::ListenOffer&) override {
        return tarn::ListenChoice::kissServer(u"127.0.0.1"_s, port, true);
    }
    quint16 port = 0;
};

// Notes the first paint of the counter after its text changed.
class PaintWatch final : public QObject {
public:
    PaintWatch(QLineEdit* counter, const QElapsedTimer& clock, std::vector<qint64>& sent,
               std::vector<qint64>& delays)
        : counter_(counter), clock_(clock), sent_(sent), delays_(delays) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == counter_ && event->type() == QEvent::Paint && counter_->text() != seen_) {
            seen_ = counter_->text();
            // "#N / N": the newest record shown is record N.
            const auto records = static_cast<std::size_t>(seen_.section(u'/', 1).trimmed().toInt());
            if (records >= 1 && records <= sent_.size() && delays_.size() < records) {
                delays_.push_back(clock_.nsecsElapsed() - sent_[records - 1]);
            }
        }
        return false;
    }

private:
    QLineEdit* counter_;
    const QElapsedTimer& clock_;
    std::vector<qint64>& sent_;
    std::vector<qint64>& delays_;
    QString seen_;
};

tarn::capture::Bytes framed(const tarn::capture::Bytes& frame) {
    tarn::capture::CaptureBuilder c;
    c.frame(frame);
    return c.bytes();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const int interval = argc > 2 ? std::max(1, std::atoi(argv[2])) : 300;

    QTemporaryDir program;
    {
        QFile conf(program.filePath(u"conf.ini"_s));
        if (conf.open(QIODevice::WriteOnly)) {
            conf.write("RECORD_PATH=" + QFile::encodeName(program.filePath(u"passes"_s)) + "\n");
        }
    }
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    ListenDialogs dialogs;
    dialogs.port = server.serverPort();
    const auto state = std::make_unique<tarn::ProgramState>();
    tarn::MainWindow window(*state, dialogs, QFile::encodeName(program.path()).toStdString());
    window.startUp();
    window.show();

    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> sent;
    std::vector<qint64> delays;
    auto* counter = window.findChild<QLineEdit*>(u"Text2"_s);
    PaintWatch watch(counter, clock, sent, delays);
    counter->installEventFilter(&watch);

    const tarn::SubframeGroups groups{
        {{200, 50, 150, 30}, {90, 95, 100, 120}, {15, 180, 3, 0x52}, {0x44, 0, 0, 0}}};
    QTcpSocket* client = nullptr;
    QTimer sender;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        client = server.nextPendingConnection();
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        sender.start(interval);
    });
    QObject::connect(&sender, &QTimer::timeout, [&] {
        if (static_cast<int>(sent.size()) == cycles) {
            sender.stop();
            QTimer::singleShot(1000, &application, &QApplication::quit);
            return;
        }
        for (int s = 0; s < 4; ++s) {
            const auto bytes = framed(tarn::capture::telemetryFrame(
                "QZ7RA", "CQ", static_cast<std::uint8_t>(s), groups[static_cast<std::size_t>(s)]));
            client->write(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qint64>(bytes.size()));
            client->flush();
        }
        sent.push_back(clock.nsecsElapsed());
    });
    window.listenToTnc();
    QApplication::exec();
    window.stopListening();

    if (delays.empty()) {
        std::fprintf(stderr, "no record was shown\n");
        return 1;
    }
    std::vector<qint64> sorted = delays;
    std::sort(sorted.begin(), sorted.end());
    const auto ms = [](qint64 ns) { return static_cast<double>(ns) / 1e6; };
    std::printf("%zu records, a cycle every %d ms: median %.2f ms, 90%% %.2f ms, longest %.2f ms\n",
                sorted.size(), interval, ms(sorted[sorted.size() / 2]),
                ms(sorted[sorted.size() * 9 / 10]), ms(sorted.back()));
    return 0;
}
