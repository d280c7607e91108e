#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "window/tnc_connection.h"

class QSocketNotifier;

namespace tarn {

// A KISS TNC on a serial port (USB, RS-232, Dire Wolf's pseudo-terminal), opened 8N1 raw at a
// speed; the event loop watches the device and the bytes are read without waiting. A device
// that goes away (a USB TNC pulled, the other end of a pseudo-terminal closed) ends the
// connection like a closed TCP connection, and is opened again like one.
class SerialTncConnection final : public TncConnection {
    Q_OBJECT

public:
    SerialTncConnection(std::string device, std::uint32_t baud, QObject* parent);

    void open() override;
    std::optional<QString> deliver(LiveSession& session, std::uint64_t nowMillis) override;

private:
    std::string device_;
    std::uint32_t baud_;
    std::optional<platform::SerialPort> port_;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace tarn
