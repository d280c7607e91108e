// The serial ports offered: by-id names first, then USB and ACM ports in number order, the
// built-in ports and other devices left out, and nothing from a device directory that is not
// there.

#include "live/serial_ports.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace tarn {
namespace {

using testing_support::nameOf;
using testing_support::TempDir;

TEST(SerialPorts, TheTncCandidatesInOrder) {
    TempDir dev;
    std::filesystem::create_directories(dev.path() / "serial" / "by-id");
    const char* const files[] = {
        "ttyUSB10",
        "ttyUSB2",
        "ttyACM0",
        "ttyS0",
        "tty",
        "ttyUSB",
        "ttyUSBx",
        "null",
        "serial/by-id/usb-Mobilinkd_TNC3-if00",
        "serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0",
    };
    for (const char* name : files) {
        dev.file(name, std::string());
    }
    const std::string root = dev / "";
    const std::vector<std::string> expected = {
        root + "serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0",
        root + "serial/by-id/usb-Mobilinkd_TNC3-if00",
        root + "ttyUSB2",
        root + "ttyUSB10",
        root + "ttyACM0",
    };
    EXPECT_EQ(serialPortCandidates(dev / ""), expected);
    EXPECT_EQ(serialPortCandidates(nameOf(dev.path())), expected);
}

TEST(SerialPorts, NoDeviceDirectoryGivesNone) {
    TempDir dev;
    EXPECT_TRUE(serialPortCandidates(dev / "missing").empty());
    EXPECT_TRUE(serialPortCandidates(dev / "").empty());
}

}  // namespace
}  // namespace tarn
