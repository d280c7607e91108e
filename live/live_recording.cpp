/*
 * Names and creates capture files and appends frames to them. A failed creation comes back as the
 * error in place of the object, while a failed write is held in error_ and reported by close().
 */
#include "live/live_recording.h"

#include "decoding/time_stamp.h"
#include "platform/file_system.h"

namespace tarn {

std::string liveRecordingName(std::uint64_t utcMillis) {
    // "YYYY-MM-DD hh:mm:ss.mmm" becomes "YYYY-MM-DD-hhmmss".
    const std::string t = formatUtcMillis(utcMillis);
    // For "2024-03-05 07:08:09.123" the pieces at 11, 14 and 17 are 07, 08 and 09, giving
    // "tarn6-live-2024-03-05-070809.kss". Two moments within one second share a name.
    return "tarn6-live-" + t.substr(0, 10) + "-" + t.substr(11, 2) + t.substr(14, 2) +
           t.substr(17, 2) + ".kss";
}

std::string pathIn(const std::string& directory, const std::string& name) {
    if (directory.empty()) {
        return name;
    }
    // back() needs a non-empty string, which the return above ensures.
    const bool separated = platform::kPathSeparators.find(directory.back()) != std::string::npos;
    return separated ? directory + name : directory + "/" + name;
}

std::variant<RecordingFile, platform::FileError> RecordingFile::create(const std::string& path) {
    auto opened = platform::AppendFile::open(path, platform::AppendFile::Creation::NewOnly);
    if (auto* error = std::get_if<platform::FileError>(&opened)) {
        return std::move(*error);
    }
    return RecordingFile(std::move(std::get<platform::AppendFile>(opened)), path);
}

std::variant<RecordingFile, platform::FileError> RecordingFile::createIn(
    const std::string& directory, std::uint64_t utcMillis) {
    if (!directory.empty()) {
        if (auto error = platform::createDirectories(directory)) {
            return std::move(*error);
        }
    }
    return create(pathIn(directory, liveRecordingName(utcMillis)));
}

void RecordingFile::write(std::span<const std::uint8_t> frames) {
    if (error_ || !file_.isOpen()) {
        return;
    }
    error_ = file_.append(frames);
}

std::optional<platform::FileError> RecordingFile::close() {
    // The file is closed even after a failed write, but the earlier write error is the one
    // returned.
    auto closed = file_.close();
    return error_ ? error_ : closed;
}

}  // namespace tarn
