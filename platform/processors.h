#pragma once

// How many processors this program may run on at once.

namespace tarn::platform {

// The processors that the system lets this process use (fewer than the machine has where it
// was started on a subset, as `taskset` does); at least 1.
unsigned usableProcessors();

}  // namespace tarn::platform
