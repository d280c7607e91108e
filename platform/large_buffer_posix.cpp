#include "platform/large_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace tarn::platform {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

LargeBuffer::LargeBuffer(std::size_t size) : size_(size) {
    // Room to start the buffer at a huge-page boundary, which the system needs to back it
    // with huge pages.
    mapped_ = size + kHugePage;
    mapping_ = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) {
        mapping_ = nullptr;
        throw std::bad_alloc();
    }
    const auto at = reinterpret_cast<std::uintptr_t>(mapping_);
    data_ = reinterpret_cast<std::uint8_t*>((at + kHugePage - 1) / kHugePage * kHugePage);
#ifdef MADV_HUGEPAGE
    // A hint: refused where huge pages are off, and then ordinary pages serve.
    ::madvise(data_, size_, MADV_HUGEPAGE);
#endif
}

LargeBuffer::~LargeBuffer() {
    if (mapping_ != nullptr) {
        ::munmap(mapping_, mapped_);
    }
}

}  // namespace tarn::platform
