#include "decoding/kiss_marks.h"

#include <algorithm>

#include "decoding/kiss_frame.h"

namespace tarn {

void markKissBytesPortable(std::span<const std::uint8_t> bytes, KissMarks* marks) {
    for (std::size_t block = 0; block < markBlocks(bytes.size()); ++block) {
        const std::size_t from = block * kMarkBlockBytes;
        const std::size_t count = std::min(kMarkBlockBytes, bytes.size() - from);
        KissMarks m;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t byte = bytes[from + i];
            m.fends |= static_cast<std::uint64_t>(byte == kFend) << i;
            m.fescs |= static_cast<std::uint64_t>(byte == kFesc) << i;
        }
        marks[block] = m;
    }
}

}  // namespace tarn
