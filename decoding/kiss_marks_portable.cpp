#include <algorithm>

#include "decoding/kiss_frame.h"
#include "decoding/kiss_marks.h"

namespace tarn {

void markKissBytesPortable(std::span<const std::uint8_t> bytes, std::uint64_t* fends,
                           std::uint64_t* fescs) {
    for (std::size_t block = 0; block < markBlocks(bytes.size()); ++block) {
        const std::size_t from = block * kMarkBlockBytes;
        const std::size_t count = std::min(kMarkBlockBytes, bytes.size() - from);
        std::uint64_t fend = 0;
        std::uint64_t fesc = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t byte = bytes[from + i];
            fend |= static_cast<std::uint64_t>(byte == kFend) << i;
            fesc |= static_cast<std::uint64_t>(byte == kFesc) << i;
        }
        fends[block] = fend;
        fescs[block] = fesc;
    }
}

}  // namespace tarn
