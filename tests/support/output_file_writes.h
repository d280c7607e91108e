#pragma once

// Writes through the output writer (export/output_file.h) for the tests of what it writes to on
// POSIX systems: a small content, and the same write guarded against a FIFO that would hold
// it forever. The test programs that include this link tarn_export.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <ostream>
#include <string>

#include "export/output_file.h"

namespace tarn::testing_support {

inline const std::string kOutputContent = "UTC;new content\r\n";

// Writes kOutputContent to `target` through writeOutputFile.
inline OutputResult writeContent(const std::string& target) {
    return writeOutputFile(target, {}, [](std::ostream& out) {
        out << kOutputContent;
        return true;
    });
}

// Writes `target` as writeContent does, on a thread of its own; a FIFO that the write waits on
// is opened for reading after a while, so that a hang fails the test ("waited for a reader")
// instead of stopping it.
inline OutputResult writeWithoutHanging(const std::string& target) {
    auto written = std::async(std::launch::async, [&target] { return writeContent(target); });
    if (written.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
        const int reader = ::open(target.c_str(), O_RDONLY | O_NONBLOCK);
        OutputResult hung = written.get();
        ::close(reader);
        hung.reason = "waited for a reader";
        return hung;
    }
    return written.get();
}

}  // namespace tarn::testing_support
