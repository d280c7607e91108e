#pragma once

// Writes a capture file in pieces, so that a test or a tool can make a capture of any size
// without holding it in memory.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarn::hostile {

class CaptureFileWriter {
public:
    // Creates or truncates the file; throws when it cannot be opened. An empty path writes to
    // standard output.
    explicit CaptureFileWriter(const std::string& path)
        : file_(path.empty() ? stdout : std::fopen(path.c_str(), "wb")), ownsFile_(!path.empty()) {
        if (file_ == nullptr) {
            throw std::runtime_error("cannot create " + path);
        }
    }
    CaptureFileWriter(const CaptureFileWriter&) = delete;
    CaptureFileWriter& operator=(const CaptureFileWriter&) = delete;
    ~CaptureFileWriter() {
        if (ownsFile_) {
            std::fclose(file_);
        }
    }

    void put(std::span<const std::uint8_t> bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
            throw std::runtime_error("write failed");
        }
        size_ += bytes.size();
    }
    void put(std::uint8_t byte) { put(std::span<const std::uint8_t>(&byte, 1)); }

    // Writes `count` bytes of `pattern` repeated from its start.
    void putRepeated(std::span<const std::uint8_t> pattern, std::uint64_t count) {
        // A block of whole copies of the pattern, about 64 KiB, written as often as needed.
        const std::size_t copies =
            std::max<std::size_t>(1, (std::size_t{1} << 16) / pattern.size());
        std::vector<std::uint8_t> block;
        for (std::size_t i = 0; i < copies; ++i) {
            block.insert(block.end(), pattern.begin(), pattern.end());
        }
        while (count > 0) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(count, block.size()));
            put(std::span<const std::uint8_t>(block.data(), n));
            count -= n;
        }
    }
    void putRepeated(std::uint8_t byte, std::uint64_t count) {
        putRepeated(std::span<const std::uint8_t>(&byte, 1), count);
    }

    // Flushes what is buffered; throws when the write fails.
    void flush() {
        if (std::fflush(file_) != 0) {
            throw std::runtime_error("write failed");
        }
    }

    std::uint64_t size() const { return size_; }

private:
    std::FILE* file_;
    bool ownsFile_;
    std::uint64_t size_ = 0;
};

}  // namespace tarn::hostile
