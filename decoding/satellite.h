#pragma once

// Which of the two satellites sent a record, told by the call signs of its path: QZ7RA is
// TARN-6A and QZ7RB is TARN-6B (a path naming both is taken for TARN-6B, as the window's label
// shows it); any other path is neither. The values are those the archive stores.

#include <cstdint>
#include <string_view>

namespace tarn {

enum class Satellite : std::uint8_t { Other = 0, A = 1, B = 2 };

inline Satellite satelliteOfPath(std::string_view path) {
    if (path.find("QZ7RB") != std::string_view::npos) {
        return Satellite::B;
    }
    if (path.find("QZ7RA") != std::string_view::npos) {
        return Satellite::A;
    }
    return Satellite::Other;
}

// "TARN-6A" or "TARN-6B"; empty for neither.
inline std::string_view satelliteName(Satellite satellite) {
    switch (satellite) {
    case Satellite::A:
        return "TARN-6A";
    case Satellite::B:
        return "TARN-6B";
    case Satellite::Other:
        break;
    }
    return {};
}

}  // namespace tarn
