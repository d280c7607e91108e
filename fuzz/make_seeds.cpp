// Writes the seed captures of the fuzz targets into the folder given (fuzz/corpus/captures):
// a few tiny hand-made captures that reach every corner of the framing, the time stamps and
// the cycle assembly, so that the fuzzer starts from inputs that already make records. A
// second folder (fuzz/corpus/scanner) receives the seeds of the scanner target: escapes and
// FENDs on the edges of the scanner's 64-byte blocks, frames longer than a chunk, noise.
//
//   make-fuzz-seeds fuzz/corpus/captures [fuzz/corpus/scanner]

#include <cstdio>
#include <fstream>
#include <string>

#include "decoding/kiss_frame.h"
#include "tools/capture_builder.h"

namespace {

using tarn::capture::Bytes;
using tarn::capture::CaptureBuilder;

const tarn::SubframeGroups kGroups{
    {{200, 50, 150, 30}, {90, 95, 100, 120}, {15, 180, 3, 0x52}, {0x31, 0xFF, 0x88, 0x80}}};

bool write(const std::string& dir, const char* name, const Bytes& bytes) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

Bytes text(const char* t) {
    return tarn::capture::plainFrame(t);
}

// The last bytes of a scanner seed choose its alignment and chunk sizes.
const Bytes kChunkChoice{0x03, 0x40, 0x00, 0x91, 0x02, 0x05};

bool writeScannerSeeds(const std::string& dir) {
    using namespace tarn;
    using namespace tarn::capture;
    // Frames of 60 to 70 bytes, each ending in an escaped FEND and FESC, so that escape pairs
    // and FENDs fall on every edge of a 64-byte block; a cycle with escaped payload bytes.
    CaptureBuilder edges;
    for (std::size_t length = 60; length <= 70; ++length) {
        Bytes frame(length, 0x41);
        frame[length - 2] = kFend;
        frame[length - 1] = kFesc;
        edges.frame(frame);
    }
    edges.cycle(
        "QZ7RA", "CQ",
        {{{kFend, kFesc, kTfend, kTfesc}, {kFesc, 1, 2, kFend}, {3, 4, 5, 6}, {7, 8, 9, 0}}});
    edges.raw(kChunkChoice);
    // A frame of 5000 bytes with escapes throughout and a time stamp of 1100 bytes, each longer
    // than a chunk, then a cycle; the capture ends inside a frame on a FESC.
    CaptureBuilder longFrames;
    Bytes big(5000);
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = i % 97 == 0 ? kFend : i % 89 == 0 ? kFesc : static_cast<std::uint8_t>(i);
    }
    Bytes stamp = textTimeStampFrame("2026-03-14 09:12:05");
    stamp.resize(1100, kFesc);
    longFrames.frame(big).frame(stamp).cycle("QZ7RB", "CQ", kGroups);
    longFrames.raw(Bytes{kFend, 0, 'x', kFesc});
    longFrames.raw(kChunkChoice);
    // Noise between the frames: bytes up to a FEND, skipped by the framing rules.
    CaptureBuilder noise;
    noise.raw(Bytes{0x55, kFesc, kTfend, 0x55, kFend})
        .frame(textTimeStampFrame("14.03.2026 09:12:05 station JO62"))
        .raw(Bytes{kTfesc, 1, 2, kFend})
        .cycle("QZ7RA", "CQ", kGroups, 8)
        .raw(Bytes{kFesc, kFend, kFend, kFend});
    noise.raw(kChunkChoice);
    const bool ok = write(dir, "block-edges.kss", edges.bytes()) &&
                    write(dir, "long-frames.kss", longFrames.bytes()) &&
                    write(dir, "noise.kss", noise.bytes());
    if (!ok) {
        std::fprintf(stderr, "make-fuzz-seeds: cannot write into %s\n", dir.c_str());
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make-fuzz-seeds DIRECTORY [SCANNER_DIRECTORY]\n");
        return 2;
    }
    const std::string dir = argv[1];
    using namespace tarn;
    using namespace tarn::capture;
    bool ok = true;

    // Two cycles after a text time stamp, the second from the other satellite.
    CaptureBuilder stamped;
    stamped.frame(textTimeStampFrame("2026-03-14 09:12:05 UTC 145.825 MHz"))
        .cycle("QZ7RA", "CQ", kGroups)
        .frame(textTimeStampFrame("14.03.2026T09:13:45"))
        .cycle("QZ7RB", "CQ", kGroups, 4);
    ok &= write(dir, "text-stamps.kss", stamped.bytes());

    // A binary stamp before every sub-frame; their counts hold escaped FEND and FESC bytes.
    CaptureBuilder binary;
    for (int s = 0; s < 4; ++s) {
        const std::uint64_t millis = 1773479525000ULL + 1000ULL * static_cast<unsigned>(s);
        binary.frame(binaryTimeStampFrame((millis & ~0xFFFFULL) | 0xDBC0))
            .subframe("QZ7RB", "CQ", s, kGroups[static_cast<std::size_t>(s)], 8);
    }
    binary.frame(binaryTimeStampFrame(~0ULL));  // beyond the year 9999: an ordinary frame
    ok &= write(dir, "binary-stamps.kss", binary.bytes());

    // The framing corners: shared FENDs, an empty frame, bytes before a FEND, the escapes,
    // and a last frame that the end of the file cuts off.
    CaptureBuilder corners;
    const Bytes shared{kFend, 0, 'A', kFend, 0, 'B', kFend, 0, 'C', kFend};
    const Bytes empty{kFend, kFend, kFend, 0, 'D', kFend};
    const Bytes junk{0x55, 0x55, kFend, 0, 'E', kFend, kFend, 0, 'F', kFend};
    const Bytes escapes{kFend, 0, kFesc, kTfesc, kTfend, kFesc, 0x41, kTfend, kTfesc, kFesc, kFend};
    const Bytes cut{kFend, 0, 'G', kFesc};
    corners.raw(shared)
        .raw(empty)
        .raw(junk)
        .raw(escapes)
        .frame(text("2026/03/14 09:12:05"))
        .raw(cut);
    ok &= write(dir, "framing.kss", corners.bytes());

    // Sub-frame orders: 0 2 1 3 (a record), 0 1 3 (none), 1 2 3 (none), 0 1 2 0 3 (none),
    // 0 1 1 2 3 (a record), with counters 4, 8 and 255.
    CaptureBuilder orders;
    for (const char* order : {"0213", "013", "123", "01203", "01123"}) {
        for (const char* s = order; *s != '\0'; ++s) {
            const int slot = *s - '0';
            orders.subframe("QZ7RA", "CQ", slot, kGroups[static_cast<std::size_t>(slot)],
                            slot == 3 ? 252 : 4);
        }
    }
    ok &= write(dir, "subframe-orders.kss", orders.bytes());

    // Frames near the telemetry length and beyond the frame buffer and the kept text.
    CaptureBuilder lengths;
    Bytes sub0 = telemetryFrame("QZ7RA", "CQ", 0, kGroups[0]);
    Bytes shortFrame(sub0.begin(), sub0.end() - 1);
    Bytes longFrame = sub0;
    longFrame.push_back(0);
    Bytes stamp = textTimeStampFrame("2026-03-14 09:12:05");
    stamp.resize(1100, 'x');
    lengths.frame(shortFrame)
        .frame(longFrame)
        .frame(Bytes(600, 0xEE))
        .frame(stamp)
        .cycle("QZ7RA", "CQ", kGroups);
    ok &= write(dir, "lengths.kss", lengths.bytes());

    if (!ok) {
        std::fprintf(stderr, "make-fuzz-seeds: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return argc == 3 && !writeScannerSeeds(argv[2]) ? 1 : 0;
}
