#pragma once

// The capture file a live session records into (live/live_session.h), and its name.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "live/live_session.h"
#include "platform/append_file.h"

namespace tarn {

// "tarn6-live-YYYY-MM-DD-hhmmss.kss" for the moment `utcMillis` (ms since 1970, UTC).
std::string liveRecordingName(std::uint64_t utcMillis);

// A recording that cannot be written on is not written on again: the first failure is kept,
// and what was written before it stays a capture of the frames up to then.
class RecordingFile final : public RecordingSink {
public:
    // Creates a new capture at `path`; a file already there is never touched. Returns the
    // error when it cannot be created.
    static std::variant<RecordingFile, platform::FileError> create(const std::string& path);

    // Creates the directory `directory` (with its parents) when it is missing, then a new
    // capture named liveRecordingName(utcMillis) in it.
    static std::variant<RecordingFile, platform::FileError> createIn(const std::string& directory,
                                                                     std::uint64_t utcMillis);

    void write(std::span<const std::uint8_t> frames) override;

    // Ends the recording. Returns the first failure of its writes or of the close.
    std::optional<platform::FileError> close();

    // The first failed write; nothing while every write succeeded.
    const std::optional<platform::FileError>& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    RecordingFile(platform::AppendFile file, std::string path)
        : file_(std::move(file)), path_(std::move(path)) {}

    platform::AppendFile file_;
    std::string path_;
    std::optional<platform::FileError> error_;
};

// `directory` and `name` joined by one "/".
std::string pathIn(const std::string& directory, const std::string& name);

}  // namespace tarn
