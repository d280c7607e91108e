// Writes a synthetic capture of at least the given number of megabytes, for timing tarn-tlm
// on a real file (see cli_vs_cat.sh).
//
//   bench-write-capture FILE MEGABYTES

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "synthetic_capture.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: bench-write-capture FILE MEGABYTES\n";
        return 2;
    }
    const std::size_t megabytes = std::strtoul(argv[2], nullptr, 10);
    const auto block = tarn::bench::syntheticCapture(std::size_t{64} << 20);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    for (std::size_t written = 0; written < (megabytes << 20); written += block.size()) {
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size()));
    }
    out.close();
    if (!out) {
        std::cerr << "bench-write-capture: " << argv[1] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
