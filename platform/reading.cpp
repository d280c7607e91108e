/*
 * Gathers a file's bytes in memory up to a limit, chunk by chunk through readSome, and tells
 * whether the end was reached. A failed read in the loop returns the bytes gathered so far with
 * the error.
 */
#include "platform/reading.h"

#include <algorithm>

namespace tarn::platform {

ReadAllResult readAll(const FileDescriptor& file, std::size_t limit) {
    ReadAllResult result;
    constexpr std::size_t kChunk = 4096;
    std::uint8_t chunk[kChunk];
    while (result.bytes.size() < limit) {
        // The last request shrinks to the room left: a limit of 5000 asks for 4096 bytes and, if
        // all arrive, then 904.
        const std::size_t wanted = std::min(kChunk, limit - result.bytes.size());
        const auto read = readSome(file, std::span(chunk, wanted));
        if (const auto* error = std::get_if<FileError>(&read)) {
            result.error = *error;
            return result;
        }
        const std::size_t count = std::get<std::size_t>(read);
        if (count == 0) {
            result.complete = true;
            return result;
        }
        result.bytes.append(reinterpret_cast<const char*>(chunk), count);
    }
    // Exactly `limit` bytes: complete only if nothing follows.
    std::uint8_t probe = 0;
    const auto more = readSome(file, std::span(&probe, 1));
    result.complete = std::holds_alternative<std::size_t>(more) && std::get<std::size_t>(more) == 0;
    return result;
}

}  // namespace tarn::platform
