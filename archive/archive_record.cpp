/*
 * Builds the call-sign path text from the address characters of one frame; a stored record uses
 * its last frame for it.
 */
#include "archive/archive_record.h"

namespace tarn::archive {

std::string pathOfFrame(std::span<const std::uint8_t> frame) {
    constexpr std::size_t kCall = beacon::kCallSignLength;
    std::string path(2 * kCall + 4, ' ');
    for (std::size_t k = 0; k < kCall; ++k) {
        path[k] = addressCharacter(frame[beacon::kSourceElement + k]);
        path[kCall + 4 + k] = addressCharacter(frame[beacon::kDestinationElement + k]);
    }
    // Replaces four characters by four, so neither call sign moves.
    path.replace(kCall, 4, " -> ");
    return path;
}

std::string StoredRecord::path() const {
    return pathOfFrame(frames[3]);
}

}  // namespace tarn::archive
