#include "platform/large_buffer.h"

namespace tarn::platform {

// Windows gives large pages only to a process with the right to lock memory: the buffer is
// ordinary memory.
LargeBuffer::LargeBuffer(std::size_t size) : size_(size) {
    if (size > 0) {
        bytes_ = new std::uint8_t[size];
    }
}

void LargeBuffer::release() {
    delete[] bytes_;
    forget();
}

}  // namespace tarn::platform
