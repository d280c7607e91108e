#include "platform/large_buffer.h"

#include <windows.h>

#include <new>

namespace tarn::platform {

// Large pages on Windows need a right that programs rarely hold; ordinary pages serve.
LargeBuffer::LargeBuffer(std::size_t size) : size_(size), mapped_(size) {
    mapping_ = ::VirtualAlloc(nullptr, size == 0 ? 1 : size, MEM_RESERVE | MEM_COMMIT,
                              PAGE_READWRITE);
    if (mapping_ == nullptr) {
        throw std::bad_alloc();
    }
    data_ = static_cast<std::uint8_t*>(mapping_);
}

LargeBuffer::~LargeBuffer() {
    if (mapping_ != nullptr) {
        ::VirtualFree(mapping_, 0, MEM_RELEASE);
    }
}

}  // namespace tarn::platform
