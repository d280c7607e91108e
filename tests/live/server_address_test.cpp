// HOST:PORT as tarn-tlm live and conf.ini's KISS_SERVER take it.

#include "live/server_address.h"

#include <gtest/gtest.h>

#include "live/reconnect_delay.h"

namespace tarn {
namespace {

struct AddressCase {
    const char* text;
    std::optional<ServerAddress> address;
};

// GoogleTest finds this overload through the namespace of AddressCase and uses it to name the
// parameter of a failed case. The quotes make an empty text or a space visible.
void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class ServerAddresses : public testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddresses, Parse) {
    EXPECT_EQ(parseServerAddress(GetParam().text), GetParam().address);
    // A refused text has no address to write back. For "[::1]:8001" the host is held as ::1, so
    // text() has to put the brackets on again.
    if (const auto& address = GetParam().address) {
        EXPECT_EQ(address->text(), GetParam().text) << "written back as it was read";
    }
}

const std::optional<ServerAddress> kNone;

// Ports 1 and 65535 are the accepted ends; 0 and 65536 lie just outside. A host with colons needs
// brackets, since "::1:8001" does not show where the port begins, and brackets around a plain name
// are refused.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ServerAddresses,
    testing::Values(AddressCase{"localhost:8001", ServerAddress{"localhost", 8001}},
                    AddressCase{"127.0.0.1:1", ServerAddress{"127.0.0.1", 1}},
                    AddressCase{"tnc.example.org:65535", ServerAddress{"tnc.example.org", 65535}},
                    AddressCase{"[::1]:8001", ServerAddress{"::1", 8001}},
                    AddressCase{"[fe80::1%eth0]:8001", ServerAddress{"fe80::1%eth0", 8001}},
                    AddressCase{"localhost", kNone}, AddressCase{"localhost:", kNone},
                    AddressCase{":8001", kNone}, AddressCase{"localhost:0", kNone},
                    AddressCase{"localhost:65536", kNone}, AddressCase{"localhost:100000", kNone},
                    AddressCase{"localhost:-1", kNone}, AddressCase{"localhost:+80", kNone},
                    AddressCase{"localhost:80a", kNone}, AddressCase{"localhost: 80", kNone},
                    AddressCase{"::1:8001", kNone}, AddressCase{"[::1]8001", kNone},
                    AddressCase{"[::1]:", kNone}, AddressCase{"[::1:8001", kNone},
                    AddressCase{"[]:8001", kNone}, AddressCase{"[localhost]:8001", kNone},
                    AddressCase{"local host:8001", kNone}, AddressCase{"", kNone}));

TEST(ReconnectDelay, DoublesUpToFiveSecondsAndStartsAgainAfterAConnection) {
    ReconnectDelay delay;
    std::vector<int> waits;
    for (int i = 0; i < 8; ++i) {
        waits.push_back(delay.next());
    }
    // After 1, 2 and 4 the next doubling would give 8, which is held at 5; the further calls show
    // that it stays there.
    EXPECT_EQ(waits, (std::vector<int>{1, 2, 4, 5, 5, 5, 5, 5}));
    delay.reset();
    EXPECT_EQ(delay.next(), 1);
    // The second wait after reset() shows that the doubling starts over too, not just the first
    // value.
    EXPECT_EQ(delay.next(), 2);
}

}  // namespace
}  // namespace tarn
