#pragma once

// The converter's input: a Windows bitmap (BMP) file, checked against its own size before a
// single pixel is decoded, because the image decoder fills what a file lacks with zeros (a
// cut-off bitmap would become a complete-looking PNG, and -D would then delete the only
// copy) and allocates whatever size a header claims.
//
// File header, 14 bytes, little-endian:
//    0  "BM"
//    2  u32 size of the file in bytes (0 from some writers)
//   10  u32 offset of the pixel data from the start of the file
// Info header from byte 14, its size first (u32):
//   12 (OS/2 1.x)   u16 width, u16 height, u16 planes, u16 bits per pixel
//   40 and its extensions of 52, 56, 64, 108 and 124 bytes:
//                   i32 width, i32 height (negative: the rows run top down), u16 planes,
//                   u16 bits per pixel, u32 compression (0 none, 3 bit fields), u32 image
//                   size, 2 x i32 resolution, u32 colours used
// Then, for a 40-byte header with bit fields, three u32 colour masks; for 1, 4 and 8 bits
// per pixel a colour table of 4-byte entries (3-byte for OS/2 1.x).
// Pixel data: |height| rows of ((width x bits per pixel + 31) / 32) x 4 bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/file_system.h"

namespace tarn::nconvert {

// The largest width and height taken.
inline constexpr int kMaxBitmapSide = 16384;

// Enough of a file's start for checkBitmapHeader: both headers and the masks.
inline constexpr std::size_t kBitmapHeadSize = 14 + 124 + 12;

struct BitmapLayout {
    int width = 0;
    int height = 0;  // the number of rows, top-down or bottom-up
    int bitsPerPixel = 0;
    // Bytes [0, tableEnd): both headers, the masks and the colour table (up to the pixel data
    // at most, for a table that runs into it).
    std::uint64_t tableEnd = 0;
    std::uint64_t pixelOffset = 0;
    std::uint64_t pixelBytes = 0;

    bool operator==(const BitmapLayout&) const = default;
};

// The layout of the bitmap that begins with `head` (the first kBitmapHeadSize bytes of the
// file, or all of a shorter one) in a file of `fileSize` bytes. Fails with the reason when it
// is no Windows bitmap, is compressed, has no pixels or more than kMaxBitmapSide in either
// direction, or its header claims more bytes than the file holds.
std::variant<BitmapLayout, std::string> checkBitmapHeader(std::span<const std::uint8_t> head,
                                                          std::uint64_t fileSize);

// A bitmap read into memory for the image decoder: the headers and the colour table, then
// the pixel data right after them, the file header's size and offset fields rewritten to
// match (a gap before the pixels is not read).
struct BitmapBytes {
    std::vector<std::uint8_t> bytes;
    // The file they were read from, so that only that file is deleted afterwards.
    platform::FileIdentity identity;
};

// Reads the bitmap at `path`. Opens it without waiting (a FIFO does not block) and refuses at
// once what is no regular file; checks the header (checkBitmapHeader); reads only what the
// header accounts for. Fails with the reason when the file cannot be opened or read, is no
// regular file, is refused by the check, or turns out shorter than the header said.
std::variant<BitmapBytes, std::string> readBitmapFile(const std::string& path);

}  // namespace tarn::nconvert
