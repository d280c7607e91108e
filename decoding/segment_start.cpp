#include "decoding/segment_start.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "decoding/beacon_assembler.h"
#include "decoding/beacon_frame.h"
#include "decoding/kiss_frame.h"

namespace tarn {

namespace {

// What a frame test reads of a frame: as much as the decoder reads.
using FrameHead = std::array<std::uint8_t, beacon::kBytesRead>;

// Walks the frames of `bytes` from a place between frames, as the KISS reader reads them.
class FrameWalk {
public:
    FrameWalk(std::span<const std::uint8_t> bytes, std::size_t at) : bytes_(bytes), at_(at) {}

    // Reads the next frame that ends in the bytes; false when none does. After it, end() is
    // just after its closing FEND, and length() and head() tell what the frame is.
    bool next() {
        while (at_ < bytes_.size()) {
            const bool opens = bytes_[at_] == kFend;
            const std::size_t from = opens ? at_ + 1 : at_;
            const auto* fend = static_cast<const std::uint8_t*>(
                std::memchr(bytes_.data() + from, kFend, bytes_.size() - from));
            if (fend == nullptr) {
                return false;
            }
            const auto close = static_cast<std::size_t>(fend - bytes_.data());
            at_ = close + 1;
            if (opens) {  // any other byte where a frame may begin starts a skip
                read(bytes_.subspan(from, close - from));
                return true;
            }
        }
        return false;
    }

    std::size_t end() const { return at_; }
    std::uint64_t length() const { return length_; }
    std::span<const std::uint8_t> head() const { return std::span(head_).first(headSize_); }

private:
    void read(std::span<const std::uint8_t> escaped) {
        std::size_t pairs = 0;
        for (std::size_t i = 0; i + 1 < escaped.size(); ++i) {
            if (isEscapePair(escaped[i], escaped[i + 1])) {
                ++pairs;
                ++i;
            }
        }
        length_ = escaped.size() - pairs;
        headSize_ = kissUnescapeHead(escaped, head_);
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_;
    std::uint64_t length_ = 0;
    FrameHead head_{};
    std::size_t headSize_ = 0;
};

}  // namespace

std::optional<std::size_t> findSegmentStart(std::span<const std::uint8_t> bytes,
                                            std::size_t searched) {
    searched = std::min(searched, bytes.size());
    // The first FEND after another byte.
    std::size_t sure = 1;
    while (sure < searched && (bytes[sure] != kFend || bytes[sure - 1] == kFend)) {
        ++sure;
    }
    if (sure >= searched) {
        return std::nullopt;
    }
    FrameWalk walk(bytes.first(searched), sure + 1);
    while (walk.next()) {
        if (BeaconAssembler::closesCycle(walk.length(), walk.head())) {
            return walk.end();
        }
    }
    return std::nullopt;
}

}  // namespace tarn
