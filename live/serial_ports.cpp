/*
 * Collects port paths by listing directories and filtering the names found there; no port is
 * opened. serialPortCandidates has namesIn read the by-id directory and then the device directory
 * once per kind, and sorts each group before appending it, because a directory lists its entries
 * in no fixed order.
 */
#include "live/serial_ports.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tarn {

namespace {

namespace fs = std::filesystem;

// The names in `directory` that `keep` takes, in no order; nothing when it cannot be read.
template <typename Keep>
std::vector<std::string> namesIn(const fs::path& directory, Keep keep) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads report a failure in `error` instead of throwing: a missing
    // directory gives an empty list, and a failure part-way ends the loop with the names found so
    // far.
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        if (keep(name)) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

// ttyUSB10 after ttyUSB9: the same prefix, so the shorter number is the smaller.
bool inNumberOrder(const std::string& a, const std::string& b) {
    // Plain text order would put ttyUSB10 before ttyUSB9. This holds only among names of one
    // prefix, so each kind is sorted by itself.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

bool numbered(std::string_view name, std::string_view prefix) {
    // The size test demands at least one digit, since all_of is true for an empty range: ttyUSB0
    // passes, ttyUSB and ttyUSB0x do not.
    return name.size() > prefix.size() && name.starts_with(prefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<std::string> serialPortCandidates(const std::string& devices) {
    const fs::path root(devices);
    const std::string prefix = devices.ends_with('/') ? devices : devices + "/";
    std::vector<std::string> ports;
    std::vector<std::string> byId =
        namesIn(root / "serial" / "by-id", [](const std::string& name) { return name[0] != '.'; });
    std::sort(byId.begin(), byId.end());
    for (const std::string& name : byId) {
        ports.push_back(prefix + "serial/by-id/" + name);
    }
    for (const std::string_view kind : {std::string_view("ttyUSB"), std::string_view("ttyACM")}) {
        std::vector<std::string> names =
            namesIn(root, [kind](const std::string& name) { return numbered(name, kind); });
        std::sort(names.begin(), names.end(), inNumberOrder);
        for (const std::string& name : names) {
            ports.push_back(prefix + name);
        }
    }
    return ports;
}

}  // namespace tarn
