#pragma once

// Memory for a large buffer that is touched whole, again and again: where the system offers
// them, in huge pages (2 MiB on Linux on x86-64 and ARM), so that touching it the first time
// takes a few page faults instead of one for every 4 KiB. Elsewhere, or when the system has
// none to give, ordinary pages. The bytes start undefined.

#include <cstddef>
#include <cstdint>

namespace tarn::platform {

class LargeBuffer {
public:
    // Throws std::bad_alloc when there is no memory for it.
    explicit LargeBuffer(std::size_t size);
    ~LargeBuffer();
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr;  // what the system gave, which data_ lies in
    std::size_t mapped_ = 0;
};

}  // namespace tarn::platform
