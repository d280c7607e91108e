// Writes a benchmark capture of exactly the given number of megabytes (MiB), for timing
// tarn-tlm on a real file (see cli_vs_cat.sh). The kind is "synthetic" (binary stamps, the
// default), "noisy" (text stamps, other frames and noise between them), or the synthetic
// capture's frames as a frame list ("list") or as the SatNOGS database's JSON ("json").
//
//   bench-write-capture FILE MEGABYTES [synthetic|noisy|list|json]

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "synthetic_capture.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: bench-write-capture FILE MEGABYTES [synthetic|noisy|list|json]\n";
        return 2;
    }
    const std::size_t total = std::strtoul(argv[2], nullptr, 10) << 20;
    const std::string kind = argc == 4 ? argv[3] : "synthetic";
    if (kind == "list" || kind == "json") {
        // The times go on, so the file is written whole rather than as a repeated block.
        const auto list = tarn::bench::syntheticList(total, kind == "json");
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(list.data()),
                  static_cast<std::streamsize>(list.size()));
        out.close();
        return out ? 0 : 1;
    }
    if (kind != "synthetic" && kind != "noisy") {
        std::cerr << "bench-write-capture: unknown kind " << kind << '\n';
        return 2;
    }
    constexpr std::size_t kBlock = std::size_t{64} << 20;
    const auto block = kind == "noisy" ? tarn::bench::noisyTextCapture(kBlock)
                                       : tarn::bench::syntheticCapture(kBlock);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    for (std::size_t written = 0; written < total;) {
        const std::size_t n = std::min(block.size(), total - written);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        written += n;
    }
    out.close();
    if (!out) {
        std::cerr << "bench-write-capture: " << argv[1] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
