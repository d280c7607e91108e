#pragma once

// How much memory the test process holds, for the tests that the decoder's memory stays
// bounded.

#include <cstdint>

namespace tarn::testing_support {

// The bytes of the process that are in memory now (its resident set, its working set on
// Windows); 0 when the system does not say.
std::int64_t residentBytes();

}  // namespace tarn::testing_support
