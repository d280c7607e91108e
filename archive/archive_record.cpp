#include "archive/archive_record.h"

namespace tarn::archive {

Satellite satelliteOfPath(std::string_view path) {
    if (path.find("QZ7RB") != std::string_view::npos) {
        return Satellite::B;
    }
    if (path.find("QZ7RA") != std::string_view::npos) {
        return Satellite::A;
    }
    return Satellite::Other;
}

const char* satelliteName(Satellite satellite) {
    switch (satellite) {
    case Satellite::A:
        return "A";
    case Satellite::B:
        return "B";
    case Satellite::Other:
        break;
    }
    return "other";
}

std::string pathOfFrame(std::span<const std::uint8_t> frame) {
    constexpr std::size_t kCall = beacon::kCallSignLength;
    std::string path(2 * kCall + 4, ' ');
    for (std::size_t k = 0; k < kCall; ++k) {
        path[k] = addressCharacter(frame[beacon::kSourceElement + k]);
        path[kCall + 4 + k] = addressCharacter(frame[beacon::kDestinationElement + k]);
    }
    path.replace(kCall, 4, " -> ");
    return path;
}

std::string StoredRecord::path() const {
    return pathOfFrame(frames[3]);
}

}  // namespace tarn::archive
