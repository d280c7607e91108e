/*
 * Counts the set bits of the process's affinity mask, so that 0b1011 gives 3. Without a usable
 * mask it takes the active processors of all groups, or 1.
 */
#include "platform/processors.h"

#include <windows.h>

#include <bit>
#include <cstdint>

namespace tarn::platform {

unsigned usableProcessors() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    }
    const DWORD active = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return active > 0 ? static_cast<unsigned>(active) : 1;
}

}  // namespace tarn::platform
