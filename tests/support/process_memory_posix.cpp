/*
 * Takes the second number of /proc/self/statm, the resident pages, times the page size; when it
 * cannot be read the count stays 0, and so does the result.
 */
#include <unistd.h>

#include <cstdio>

#include "tests/support/process_memory.h"

namespace tarn::testing_support {

std::int64_t residentBytes() {
    long total = 0;
    long resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm != nullptr) {
        if (std::fscanf(statm, "%ld %ld", &total, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<std::int64_t>(resident) * ::sysconf(_SC_PAGESIZE);
}

}  // namespace tarn::testing_support
