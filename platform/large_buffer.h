#pragma once

// Memory for many bytes written once in a long run and read back at the end: the lines or the
// cycles that a frame list holds until it is known to be in time order. The system costs a
// page fault the first time each page of fresh memory is written; where it hands out huge
// pages on request (Linux's transparent huge pages), the buffer asks for them, one fault for
// 2 MiB instead of 512, for a buffer of 4 MiB or more. The bytes are not set to anything.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace tarn::platform {

class LargeBuffer {
public:
    LargeBuffer() = default;
    // Throws std::bad_alloc when there is no memory for `size` bytes.
    explicit LargeBuffer(std::size_t size);
    ~LargeBuffer() { release(); }
    LargeBuffer(LargeBuffer&& other) noexcept { take(other); }
    LargeBuffer& operator=(LargeBuffer&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    std::uint8_t* data() const { return bytes_; }
    std::size_t size() const { return size_; }

private:
    // Gives the memory back to the system, and holds none.
    void release();
    void forget() {
        bytes_ = nullptr;
        size_ = 0;
        mapping_ = nullptr;
        mapped_ = 0;
    }
    void take(LargeBuffer& other) {
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mapped_ = std::exchange(other.mapped_, 0);
    }

    std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr;  // the pages mapped for a large buffer; nothing for a small one
    std::size_t mapped_ = 0;
};

}  // namespace tarn::platform
