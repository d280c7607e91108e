// A capture decoded on several threads (files/parallel_capture.h) against the same bytes fed
// in order: the same CSV, byte for byte, and the same decoder state afterwards, whatever the
// bytes, the number of threads and the size of the pieces.
//
// Input: the capture's bytes; from the end, the threads (2 to 5), the piece size (1 to 600
// bytes) and the number of bytes decoded in order before the run (0 to 255).

#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tests/support/decoded_csv.h"

namespace tarn::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The capture is read from a file of this process's own.
std::string capturePath() {
    return (std::filesystem::temp_directory_path() /
            ("tarn-parallel-fuzz-" + std::to_string(::getpid()) + ".kss"))
        .string();
}

}  // namespace
}  // namespace tarn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarn;
    using namespace tarn::fuzz;
    FuzzedDataProvider input(data, size);
    const ParallelPlan plan{input.ConsumeIntegralInRange<unsigned>(2, 5),
                            input.ConsumeIntegralInRange<std::size_t>(1, 600)};
    const auto before = input.ConsumeIntegral<std::uint8_t>();
    const Bytes capture = input.ConsumeRemainingBytes<std::uint8_t>();
    const std::size_t from = std::min<std::size_t>(before, capture.size());

    static const std::string path = capturePath();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(capture.data()),
               static_cast<std::streamsize>(capture.size()));
    ParallelResult result;
    const testing_support::DecodedCsv onThreads = testing_support::decodeOnThreads(
        {}, capture, path, from, capture.size(), plan, &result);
    check(result.decodedTo == capture.size() && !result.error, "every byte is decoded");
    check(onThreads == testing_support::decodeInOrder({}, capture),
          "threads give the CSV and the state of decoding in order");
    return 0;
}
