/*
 * Asks Windows for the counters of the current process and returns its working set in bytes, or 0
 * when the call fails.
 */
#include <windows.h>

#include <psapi.h>

#include "tests/support/process_memory.h"

namespace tarn::testing_support {

std::int64_t residentBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) {
        return 0;
    }
    return static_cast<std::int64_t>(counters.WorkingSetSize);
}

}  // namespace tarn::testing_support
