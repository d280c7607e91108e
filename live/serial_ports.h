#pragma once

// The serial ports a KISS TNC may be on, for the window to offer: the names udev gives USB
// serial devices in /dev/serial/by-id (usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0), which
// stay the same whichever socket the TNC is plugged into, then /dev/ttyUSB0… (USB serial
// adapters) and /dev/ttyACM0… (USB modems and boards). Built-in ports (/dev/ttyS*) are left
// out: every PC has a few, and they are seldom a TNC. A pseudo-terminal (Dire Wolf's -p) is
// typed by the user.

#include <string>
#include <vector>

namespace tarn {

// The ports under the device directory `devices` ("/dev"): the by-id names in name order, then
// ttyUSBn and ttyACMn in number order. Empty when there is none or the directory cannot be
// read.
std::vector<std::string> serialPortCandidates(const std::string& devices = "/dev");

}  // namespace tarn
