/*
 * Checks the start of a BMP file against the file's real size, then loads just the bytes the image
 * decoder needs. readBitmapFile opens the file, reads its head, has checkBitmapHeader turn that
 * into a layout, and uses the layout to size one buffer that two reads fill: headers and table
 * first, pixels second. Each step hands back either its result or a reason as a string, and the
 * first reason ends the work. The check has to come before the buffer is allocated, because the
 * buffer's size is worked out from header fields.
 */
#include "tools/nconvert/bitmap_file.h"

#include <algorithm>

#include "platform/file_system.h"
#include "platform/reading.h"

namespace tarn::nconvert {

namespace {

// Puts the low byte first: bytes 34 12 (hexadecimal) give 0x1234. Nothing is checked here, so the
// caller must know that at + 1 lies inside the span.
std::uint32_t u16At(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t u32At(std::span<const std::uint8_t> bytes, std::size_t at) {
    return u16At(bytes, at) | u16At(bytes, at + 2) << 16;
}

std::int32_t i32At(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::int32_t>(u32At(bytes, at));
}

// Writes the low 32 bits, lowest byte first. The values passed here fit: the pixels take at most
// 16384 x 16384 x 4 bytes, which is 1 GiB, and the table adds little.
void putU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::string cutShort(std::uint64_t needed, std::uint64_t fileSize) {
    return "the file is cut short: its header accounts for " + std::to_string(needed) +
           " bytes, it holds " + std::to_string(fileSize);
}

// Reads up to `count` bytes at `offset` into `into`; fewer only at the end of the file.
std::variant<std::size_t, std::string> readAt(const platform::FileDescriptor& file,
                                              std::uint8_t* into, std::uint64_t count,
                                              std::uint64_t offset) {
    const auto read =
        platform::readAt(file, std::span(into, static_cast<std::size_t>(count)), offset);
    if (const auto* error = std::get_if<platform::FileError>(&read)) {
        return error->description;
    }
    return std::get<std::size_t>(read);
}

}  // namespace

std::variant<BitmapLayout, std::string> checkBitmapHeader(std::span<const std::uint8_t> head,
                                                          std::uint64_t fileSize) {
    // 18 bytes are the 14 of the file header and the info header's own size field, which must be
    // read before any other field can be placed.
    if (head.size() < 18 || head[0] != 'B' || head[1] != 'M') {
        return std::string("not a Windows bitmap");
    }
    const std::uint32_t infoSize = u32At(head, 14);
    constexpr std::uint32_t kInfoSizes[] = {12, 40, 52, 56, 64, 108, 124};
    if (std::find(std::begin(kInfoSizes), std::end(kInfoSizes), infoSize) == std::end(kInfoSizes)) {
        return "not a Windows bitmap: an info header of " + std::to_string(infoSize) + " bytes";
    }
    // Past the next check every field read below lies inside `head`: a 12-byte header ends at byte
    // 26 and is read up to 25, a 40-byte one ends at 54 and is read up to 49.
    const std::uint64_t headerEnd = 14 + std::uint64_t{infoSize};
    if (head.size() < headerEnd) {
        return cutShort(headerEnd, fileSize);
    }

    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t bits = 0;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    std::uint64_t entrySize = 4;
    // The 12-byte header has unsigned 16-bit sides and neither a compression nor a colour count
    // field, so those two stay 0.
    if (infoSize == 12) {
        width = u16At(head, 18);
        height = u16At(head, 20);
        bits = u16At(head, 24);
        entrySize = 3;
    } else {
        width = i32At(head, 18);
        height = i32At(head, 22);
        bits = u16At(head, 28);
        compression = u32At(head, 30);
        coloursUsed = u32At(head, 46);
    }
    // In 64 bits the negation is defined even for a height of -2147483648.
    const std::int64_t rows = height < 0 ? -height : height;
    if (width <= 0 || rows == 0) {
        return "the bitmap has no pixels: " + std::to_string(width) + " x " +
               std::to_string(height);
    }
    if (width > kMaxBitmapSide || rows > kMaxBitmapSide) {
        return "the bitmap is " + std::to_string(width) + " x " + std::to_string(rows) +
               " pixels, more than " + std::to_string(kMaxBitmapSide) + " x " +
               std::to_string(kMaxBitmapSide);
    }
    constexpr std::uint32_t kDepths[] = {1, 4, 8, 16, 24, 32};
    if (std::find(std::begin(kDepths), std::end(kDepths), bits) == std::end(kDepths)) {
        return "not a Windows bitmap: " + std::to_string(bits) + " bits per pixel";
    }
    std::uint64_t masks = 0;
    if (compression == 3 && (bits == 16 || bits == 32)) {
        // Only after a 40-byte header do the masks take 12 bytes of their own; for the longer
        // headers nothing is added.
        masks = infoSize == 40 ? 12 : 0;
    } else if (compression != 0) {
        return "a compressed bitmap (compression " + std::to_string(compression) + " at " +
               std::to_string(bits) + " bits per pixel) is not taken";
    }
    std::uint64_t colours = 0;
    if (bits <= 8) {
        // A count of 0 stands for the full table, 16 entries at 4 bits. Refusing larger counts
        // also keeps tableEnd small.
        const std::uint64_t most = std::uint64_t{1} << bits;
        colours = coloursUsed != 0 ? coloursUsed : most;
        if (colours > most) {
            return "not a Windows bitmap: a colour table of " + std::to_string(colours) +
                   " entries for " + std::to_string(bits) + " bits per pixel";
        }
    }

    BitmapLayout layout;
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(rows);
    layout.bitsPerPixel = static_cast<int>(bits);
    layout.pixelOffset = u32At(head, 10);
    // Rows are padded to whole 4-byte units: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 =
    // 8 units, so 32 bytes.
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    layout.pixelBytes = rowBytes * static_cast<std::uint64_t>(rows);
    if (layout.pixelOffset < headerEnd + masks) {
        return "not a Windows bitmap: its pixel data would begin at byte " +
               std::to_string(layout.pixelOffset) + ", inside its header";
    }
    // A full 8-bit table after a 40-byte header ends at 14 + 40 + 256 x 4 = 1078. With a pixel
    // offset of 1000 the layout's table is trimmed to 1000, so that no byte is loaded twice.
    const std::uint64_t tableEnd = headerEnd + masks + colours * entrySize;
    layout.tableEnd = std::min(tableEnd, layout.pixelOffset);
    const std::uint64_t claimedSize = u32At(head, 2);
    // Takes the largest of the three ends, with the table untrimmed. A claimed size of 0 has no
    // effect on the maximum.
    const std::uint64_t needed =
        std::max({claimedSize, tableEnd, layout.pixelOffset + layout.pixelBytes});
    if (needed > fileSize) {
        return cutShort(needed, fileSize);
    }
    return layout;
}

std::variant<BitmapBytes, std::string> readBitmapFile(const std::string& path) {
    const auto opened = platform::openRegularFile(path);
    if (const auto* error = std::get_if<platform::FileError>(&opened)) {
        return error->description;
    }
    const platform::FileDescriptor& file = std::get<platform::FileDescriptor>(opened);
    const auto size = platform::sizeOf(file);
    // Taken from the open descriptor and not from the path, so it describes the file being read
    // even if the path is given to another one meanwhile.
    const auto identity = platform::identityOf(file);
    if (const auto* error = std::get_if<platform::FileError>(&size)) {
        return error->description;
    }
    if (!identity) {
        return std::string("the file cannot be told from others");
    }
    const std::uint64_t fileSize = std::get<std::uint64_t>(size);

    std::vector<std::uint8_t> head(std::min<std::uint64_t>(fileSize, kBitmapHeadSize));
    const auto headRead = readAt(file, head.data(), head.size(), 0);
    if (const auto* reason = std::get_if<std::string>(&headRead)) {
        return *reason;
    }
    // Keeps only what was really read, as the file may have shrunk since its size was taken.
    head.resize(std::get<std::size_t>(headRead));
    const auto checked = checkBitmapHeader(head, fileSize);
    if (const auto* reason = std::get_if<std::string>(&checked)) {
        return *reason;
    }
    const BitmapLayout& layout = std::get<BitmapLayout>(checked);

    BitmapBytes bitmap;
    bitmap.identity = *identity;
    // The gap before the pixels is left out: with headers up to byte 54 and pixels at 138, the
    // pixels land at 54 in the buffer.
    bitmap.bytes.resize(layout.tableEnd + layout.pixelBytes);
    const auto tableRead = readAt(file, bitmap.bytes.data(), layout.tableEnd, 0);
    if (const auto* reason = std::get_if<std::string>(&tableRead)) {
        return *reason;
    }
    const auto pixelsRead =
        readAt(file, bitmap.bytes.data() + layout.tableEnd, layout.pixelBytes, layout.pixelOffset);
    if (const auto* reason = std::get_if<std::string>(&pixelsRead)) {
        return *reason;
    }
    // A read that stops at the end of the file is no error to readAt, so the counts are compared
    // here. Otherwise the zeros from resize would pass for picture data.
    if (std::get<std::size_t>(tableRead) != layout.tableEnd ||
        std::get<std::size_t>(pixelsRead) != layout.pixelBytes) {
        return std::string("the file is cut short: it became shorter while it was read");
    }
    putU32(bitmap.bytes, 2, bitmap.bytes.size());
    putU32(bitmap.bytes, 10, layout.tableEnd);
    return bitmap;
}

}  // namespace tarn::nconvert
