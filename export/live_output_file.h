#pragma once

// The file that `tarn-tlm live -o FILE` writes the records into as their cycles complete. A
// pass lasts minutes and the user follows the file while it grows, so it cannot be written
// whole first as the exports are (output_file.h): each chunk of lines is handed to the system
// at once (platform/append_file.h). It keeps what the user had as long as it can:
//
//   - Replace: an existing file stays as it was until the first write, which empties it. The
//     caller holds the header back until the first record line, so that a session without
//     records (a refused connection, a silent TNC) leaves an old file untouched.
//   - Append: the lines go after the existing ones, the header only into an empty or new file.
//     An existing file must begin as a text of the format does (recordFormatBeginning: the
//     CSV header, the start of a JSON Lines record, the measurement of line protocol) and end
//     with a whole line; else it is refused and never changed.
//
// A write that fails (a full disk, a file size limit) cuts the file back to the end of its
// last whole line, and nothing more is written into it: the lines after are not in it, and
// none is there in part. A device or a FIFO has no length to cut or check; it is written
// into as it is. Before anything is opened, the target is checked as the exports check theirs
// (checkOutputTarget: a missing folder, another user's name in a shared folder).

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "export/record_formats.h"
#include "platform/append_file.h"

namespace tarn {

class LiveOutputFile {
public:
    enum class Mode { Replace, Append };

    // Opens `path` for the lines of `format`. Returns the open file, or the reason when it
    // cannot be opened or, under Append, when an existing file does not begin as `format`
    // does, does not end with a whole line, or cannot be read to tell.
    static std::variant<LiveOutputFile, std::string> open(const std::string& path, Mode mode,
                                                          RecordFormat format);

    LiveOutputFile(LiveOutputFile&&) noexcept;
    LiveOutputFile& operator=(LiveOutputFile&&) noexcept;
    ~LiveOutputFile();

    // Whether the format's header goes first: not when lines are appended to a file that has
    // some.
    bool wantsHeader() const { return wantsHeader_; }

    // The stream into the file; it fails from the first failed write on.
    std::ostream& stream() { return *stream_; }

    // Whether a write failed; failureText() then says what to tell the user.
    bool failed() const;
    // REASON "; the file ends with its last whole line, no more records go into it"; for a
    // device or FIFO REASON "; no more records go into it"; when even the cut failed, REASON
    // "; it could not be cut back to its last whole line: " REASON.
    std::string failureText() const;

    // Closes the file. Returns the error of the close; nothing when it closed cleanly.
    std::optional<platform::FileError> close();

private:
    class Buffer;

    LiveOutputFile(std::unique_ptr<Buffer> buffer, bool wantsHeader);

    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
    bool wantsHeader_ = true;
};

}  // namespace tarn
