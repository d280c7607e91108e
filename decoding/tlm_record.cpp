/*
 * Turns a beacon cycle into a record: the address path as text, the reception time, the raw groups
 * and the channels converted from them.
 */
#include "decoding/tlm_record.h"

#include <cstring>

#include "decoding/channel_table.h"

namespace tarn {

char addressCharacter(std::uint8_t byte) {
    unsigned half = byte >> 1;
    // 0x83 halves to 65.5 and becomes 66; 0x81 halves to 64.5 and stays 64.
    if ((byte & 1) != 0 && (half & 1) != 0) {
        ++half;  // an exact half goes to the even neighbour
    }
    return static_cast<char>(half);
}

void fillRecord(const BeaconCycle& cycle, TlmRecord& record) {
    constexpr std::size_t kCall = beacon::kCallSignLength;
    // Has no terminating zero, so it is assigned by its size.
    char path[2 * kCall + 4];
    for (std::size_t k = 0; k < kCall; ++k) {
        path[k] = addressCharacter(cycle.source[k]);
        path[kCall + 4 + k] = addressCharacter(cycle.destination[k]);
    }
    std::memcpy(path + kCall, " -> ", 4);
    record.path.assign(path, sizeof path);
    record.rxTime.assign(cycle.rxTime);
    record.groups = cycle.groups;
    record.value = convertChannels(cycle.groups);
}

}  // namespace tarn
