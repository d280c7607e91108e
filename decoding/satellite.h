#pragma once

// Which of the two satellites sent a record, told by the call signs of its path: QZ7RA is
// TARN-6A and QZ7RB is TARN-6B (a path naming both is taken for TARN-6B, as the window's label
// shows it).

#include <optional>
#include <string_view>

namespace tarn {

enum class Satellite { Tarn6A, Tarn6B };

// Nothing when the path names neither call sign.
inline std::optional<Satellite> satelliteOfPath(std::string_view path) {
    if (path.find("QZ7RB") != std::string_view::npos) {
        return Satellite::Tarn6B;
    }
    if (path.find("QZ7RA") != std::string_view::npos) {
        return Satellite::Tarn6A;
    }
    return std::nullopt;
}

// "TARN-6A" or "TARN-6B".
inline std::string_view satelliteName(Satellite satellite) {
    return satellite == Satellite::Tarn6A ? "TARN-6A" : "TARN-6B";
}

}  // namespace tarn
