#include "window/serial_tnc_connection.h"

#include <QSocketNotifier>
#include <QTimer>

#include "live/live_session.h"

namespace tarn {

using namespace Qt::StringLiterals;

namespace {

constexpr std::size_t kReadPiece = 1 << 16;

}  // namespace

SerialTncConnection::SerialTncConnection(std::string device, std::uint32_t baud, QObject* parent)
    : TncConnection(parent), device_(std::move(device)), baud_(baud), buffer_(kReadPiece) {}

void SerialTncConnection::open() {
    auto attempt = platform::SerialPort::open(device_, baud_);
    if (!attempt.port) {
        // Told from the event loop, as a TCP connection tells it.
        QTimer::singleShot(0, this, [this, reason = QString::fromStdString(attempt.reason)] {
            emit ended(reason);
        });
        return;
    }
    port_.emplace(std::move(*attempt.port));
    notifier_ =
        new QSocketNotifier(static_cast<qintptr>(port_->native()), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TncConnection::arrived);
    QTimer::singleShot(0, this, &TncConnection::opened);
}

std::optional<QString> SerialTncConnection::deliver(LiveSession& session, std::uint64_t nowMillis) {
    if (!port_ || !notifier_->isEnabled()) {
        return std::nullopt;
    }
    // A busy TNC cannot hold up the window: at most a few pieces a call, the rest the next
    // time the event loop finds the device ready.
    for (int piece = 0; piece < 16; ++piece) {
        const auto got = port_->receiveWaiting(buffer_);
        using Kind = platform::SerialPort::Received::Kind;
        switch (got.kind) {
        case Kind::Bytes:
            session.feed(std::span<const std::uint8_t>(buffer_.data(), got.count), nowMillis);
            continue;
        case Kind::Idle:
        case Kind::Stopped:
            return std::nullopt;
        case Kind::Gone:
            notifier_->setEnabled(false);
            return u"the device is gone"_s;
        case Kind::Failed:
            notifier_->setEnabled(false);
            return QString::fromStdString(got.reason);
        }
    }
    return std::nullopt;
}

}  // namespace tarn
