/*
 * Counts the processors in this process's affinity set, or, where that cannot be had, those
 * online, with 1 as the last resort.
 */
#include "platform/processors.h"

#include <sched.h>
#include <unistd.h>

namespace tarn::platform {

unsigned usableProcessors() {
#ifdef CPU_COUNT
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
#endif
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace tarn::platform
