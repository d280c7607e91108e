// Writes big captures for measuring the decoder's memory, without holding them in memory:
//
//   make-hostile-capture long-frame BYTES FILE   one frame of BYTES bytes that no FEND closes
//   make-hostile-capture cycles BYTES FILE       ordinary traffic: a text time stamp and a
//                                                telemetry cycle, again and again, until the
//                                                file holds at least BYTES bytes
//
// FILE "-" writes to standard output. BYTES may end in K, M or G (powers of 1024).
// The peak memory of tarn-tlm on such a capture (it stays a few megabytes whatever the size):
//
//   make-hostile-capture long-frame 100M big.kss
//   /usr/bin/time -v tarn-tlm csv -o big.csv big.kss      ("Maximum resident set size")

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "decoding/kiss_frame.h"
#include "tests/hostile/capture_file_writer.h"
#include "tools/capture_builder.h"

namespace {

using namespace tarn;

std::uint64_t parseSize(const std::string& text) {
    std::size_t end = 0;
    std::uint64_t value = std::stoull(text, &end);
    const std::string unit = text.substr(end);
    const std::uint64_t scale = unit == "K"   ? 1ULL << 10
                                : unit == "M" ? 1ULL << 20
                                : unit == "G" ? 1ULL << 30
                                              : 1;
    if (!unit.empty() && scale == 1) {
        throw std::invalid_argument("bad size " + text);
    }
    return value * scale;
}

void writeLongFrame(hostile::CaptureFileWriter& out, std::uint64_t bytes) {
    capture::Bytes pattern(0xC0);  // 0x00..0xBF: no framing byte
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<std::uint8_t>(i);
    }
    out.put(kFend);
    out.putRepeated(pattern, bytes - 1);
}

void writeCycles(hostile::CaptureFileWriter& out, std::uint64_t bytes) {
    // Blocks of 256 cycles, their payload bytes and clock varying from cycle to cycle.
    for (unsigned block = 0; out.size() < bytes; ++block) {
        capture::CaptureBuilder c;
        for (unsigned n = 0; n < 256; ++n) {
            const unsigned second = (block * 256 + n) % 86400;
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "2026-03-14 %02u:%02u:%02u", second / 3600,
                          second / 60 % 60, second % 60);
            SubframeGroups groups{};
            for (std::size_t s = 0; s < 4; ++s) {
                for (std::size_t k = 0; k < 4; ++k) {
                    groups[s][k] = static_cast<std::uint8_t>(n * 7 + s * 4 + k + block);
                }
            }
            c.frame(capture::textTimeStampFrame(stamp));
            c.cycle(n % 2 == 0 ? "QZ7RA" : "QZ7RB", "CQ", groups, static_cast<std::uint8_t>(4 * n));
        }
        out.put(c.bytes());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make-hostile-capture long-frame|cycles BYTES FILE\n");
        return 2;
    }
    try {
        const std::string kind = argv[1];
        const std::uint64_t bytes = parseSize(argv[2]);
        const std::string path = argv[3];
        hostile::CaptureFileWriter out(path == "-" ? "" : path);
        if (kind == "long-frame" && bytes > 0) {
            writeLongFrame(out, bytes);
        } else if (kind == "cycles") {
            writeCycles(out, bytes);
        } else {
            std::fprintf(stderr, "make-hostile-capture: unknown kind %s\n", kind.c_str());
            return 2;
        }
        out.flush();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-hostile-capture: %s\n", e.what());
        return 1;
    }
    return 0;
}
