#pragma once

// The buffer of the record writers: lines are collected in a block of a fixed size and written
// to the stream in large pieces, so that memory stays flat whatever the number of records.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string_view>

namespace tarn {

class TextBuffer {
public:
    // `lineRoom` is the most that one line written in place (room()) may take.
    TextBuffer(std::ostream& out, std::size_t lineRoom)
        : out_(out), buffer_(std::make_unique_for_overwrite<char[]>(kFlushSize + lineRoom)) {}

    // Where the next line may be written in place, with room for `lineRoom` characters.
    char* room() { return buffer_.get() + used_; }
    // Takes the characters written in place up to `end`.
    void commit(char* end) {
        used_ = static_cast<std::size_t>(end - buffer_.get());
        flushIfFull();
    }
    // Appends text of any length, in pieces that fit the buffer.
    void append(std::string_view text) {
        while (!text.empty()) {
            const std::size_t piece = std::min(text.size(), kFlushSize - used_);
            std::copy_n(text.data(), piece, buffer_.get() + used_);
            used_ += piece;
            text.remove_prefix(piece);
            flushIfFull();
        }
    }
    // Writes what is buffered; returns false when any write to the stream failed.
    bool finish() {
        out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
        used_ = 0;
        out_.flush();
        return !out_.fail();
    }

private:
    static constexpr std::size_t kFlushSize = std::size_t{1} << 16;

    void flushIfFull() {
        if (used_ >= kFlushSize) {
            out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
            used_ = 0;
        }
    }

    std::ostream& out_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

}  // namespace tarn
