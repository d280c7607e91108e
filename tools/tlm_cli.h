#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tarn::cli {

// Exit statuses of tarn-tlm.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // a capture or the output could not be read or written
inline constexpr int kExitUsage = 2;

// Runs tarn-tlm with `args` (without the program name), writing results to `out` and
// messages to `err`; returns the exit status.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tarn::cli
