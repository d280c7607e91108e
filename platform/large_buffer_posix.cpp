#include "platform/large_buffer.h"

#include <sys/mman.h>

#include <new>

namespace tarn::platform {

namespace {

// A huge page of x86-64 and arm64 (with 4 KiB pages), the size that transparent huge pages
// come in.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// A smaller buffer is ordinary memory: a huge page would take longer to clear than the faults
// it saves.
constexpr std::size_t kSmallest = 2 * kHugePage;

}  // namespace

LargeBuffer::LargeBuffer(std::size_t size) : size_(size) {
    if (size == 0) {
        return;
    }
    if (size < kSmallest) {
        bytes_ = new std::uint8_t[size];
        return;
    }
    // Mapped with a huge page to spare, so that the buffer can begin at a huge page's edge.
    const std::size_t length = (size + kHugePage - 1) / kHugePage * kHugePage;
    mapped_ = length + kHugePage;
    mapping_ = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) {
        mapping_ = nullptr;
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapping_);
    bytes_ = reinterpret_cast<std::uint8_t*>((start + kHugePage - 1) / kHugePage * kHugePage);
#ifdef MADV_HUGEPAGE
    // Only a request: where huge pages are off, the buffer has pages of the usual size.
    madvise(bytes_, length, MADV_HUGEPAGE);
#endif
}

void LargeBuffer::release() {
    if (mapping_ != nullptr) {
        munmap(mapping_, mapped_);
    } else {
        delete[] bytes_;
    }
    forget();
}

}  // namespace tarn::platform
