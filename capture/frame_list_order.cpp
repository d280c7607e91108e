#include "capture/frame_list_order.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <variant>
#include <vector>

#include "capture/frame_list_one_pass.h"
#include "platform/reading.h"

namespace tarn {

namespace {

// Read in pieces that stay in the cache while they are cut into lines.
constexpr std::size_t kReadChunk = std::size_t{1} << 16;

// One line of the index: its time, and its offset and length packed in one word (a line is
// at most kLongestListLine bytes, which 17 bits hold; 47 bits of offset reach 128 TiB).
constexpr int kLengthBits = 17;
static_assert(kLongestListLine < (std::size_t{1} << kLengthBits));

struct IndexedLine {
    std::uint64_t key;
    std::uint64_t place;  // offset << kLengthBits | length

    std::uint64_t offset() const { return place >> kLengthBits; }
    std::size_t length() const { return place & ((std::uint64_t{1} << kLengthBits) - 1); }
};
static_assert(sizeof(IndexedLine) == 16);

// Reads `file` from its first byte in chunks, handing each to `use`. Returns the bytes read, or
// the error.
template <typename Use>
std::variant<std::uint64_t, platform::FileError> readWhole(const platform::FileDescriptor& file,
                                                           Use&& use) {
    std::vector<std::uint8_t> buffer(kReadChunk);
    std::uint64_t offset = 0;
    for (;;) {
        const auto read = platform::readAt(file, buffer, offset);
        if (const auto* error = std::get_if<platform::FileError>(&read)) {
            return *error;
        }
        const std::size_t count = std::get<std::size_t>(read);
        if (count == 0) {
            return offset;
        }
        use(std::span<const std::uint8_t>(buffer.data(), count));
        offset += count;
    }
}

// The file's blocks most recently read, each in the slot its number gives: lines read back in
// order or in reverse order take each block once.
class BlockCache {
public:
    explicit BlockCache(const platform::FileDescriptor& file) : file_(file) {
        for (Slot& slot : slots_) {
            slot.bytes.resize(kBlock);
        }
    }

    // The `length` bytes at `offset`; fewer when the file is shorter now, or on a failed read.
    std::string_view bytesAt(std::uint64_t offset, std::size_t length) {
        const std::uint64_t first = offset / kBlock;
        const std::uint64_t last = (offset + length - 1) / kBlock;
        if (length == 0) {
            return {};
        }
        if (first == last) {
            const Slot& slot = block(first);
            const std::size_t from = offset % kBlock;
            const std::size_t have = slot.size > from ? std::min(length, slot.size - from) : 0;
            return {reinterpret_cast<const char*>(slot.bytes.data()) + from, have};
        }
        // A line over a block edge is put together.
        line_.clear();
        for (std::uint64_t n = first; n <= last; ++n) {
            const Slot& slot = block(n);
            const std::uint64_t blockStart = n * kBlock;
            const std::size_t from = n == first ? offset - blockStart : 0;
            const std::size_t to = std::min<std::uint64_t>(slot.size, offset + length - blockStart);
            if (to > from) {
                line_.append(reinterpret_cast<const char*>(slot.bytes.data()) + from, to - from);
            }
            if (slot.size < kBlock) {
                break;
            }
        }
        return line_;
    }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 14;
    static constexpr std::size_t kSlots = 64;

    struct Slot {
        std::uint64_t number = ~std::uint64_t{0};
        std::size_t size = 0;
        std::vector<std::uint8_t> bytes;
    };

    const Slot& block(std::uint64_t number) {
        Slot& slot = slots_[number % kSlots];
        if (slot.number != number) {
            const auto read = platform::readAt(file_, slot.bytes, number * kBlock);
            const auto* count = std::get_if<std::size_t>(&read);
            slot.size = count != nullptr ? *count : 0;
            slot.number = number;
        }
        return slot;
    }

    const platform::FileDescriptor& file_;
    std::array<Slot, kSlots> slots_;
    std::string line_;
};

platform::FileError tooManyLinesError(std::uint64_t mostIndexed) {
    return {EFBIG, "the list's lines are not in time order and it has more than " +
                       std::to_string(mostIndexed) +
                       " lines, more than can be put in order: sort the list by time first"};
}

// Reads the list once, holding its lines, and decodes them in time order. Returns nothing,
// having decoded nothing, when they take more than the held lines' limit.
std::optional<OrderedListResult> decodeHeldList(const platform::FileDescriptor& file,
                                                CaptureDecoder& decoder, RecordSink& sink,
                                                std::size_t heldLimit, std::uint64_t size) {
    OrderedListResult result;
    FrameListReader reader(ListOrder::TimeOrNothing, heldLimit);
    reader.expect(size);
    const auto read =
        readWhole(file, [&](std::span<const std::uint8_t> bytes) {
            if (!reader.gaveUp()) {
                reader.feed(bytes, decoder, sink);
            }
        });
    if (const auto* error = std::get_if<platform::FileError>(&read)) {
        result.error = *error;
        return result;
    }
    reader.end(decoder, sink);
    if (reader.gaveUp()) {
        return std::nullopt;
    }
    result.counters = reader.counters();
    result.bytes = std::get<std::uint64_t>(read);
    return result;
}

}  // namespace

OrderedListResult decodeOrderedList(const platform::FileDescriptor& file, CaptureDecoder& decoder,
                                    RecordSink& sink, std::uint64_t mostIndexed,
                                    std::size_t heldLimit) {
    const auto size = platform::sizeOf(file);
    const auto* bytes = std::get_if<std::uint64_t>(&size);
    // The cycles of a list take at most about a sixth of its bytes; a list whose cycles would
    // surely not fit is not tried. Frames shown to a tap could not be taken back.
    if (bytes != nullptr && *bytes / 4 <= heldLimit && !decoder.hasFrameTap()) {
        if (auto once = decodeListInOnePass(file, *bytes, decoder, sink, heldLimit)) {
            return std::move(*once);
        }
    }
    // Most lists' lines take about half their bytes when held; one that would surely not fit
    // is not tried.
    if (bytes == nullptr || *bytes / 2 <= heldLimit) {
        if (auto held =
                decodeHeldList(file, decoder, sink, heldLimit, bytes != nullptr ? *bytes : 0)) {
            return std::move(*held);
        }
    }
    OrderedListResult result;
    FrameListCounters& counters = result.counters;
    std::vector<IndexedLine> index;
    bool indexKept = true;
    std::uint64_t latest = 0;
    FrameListLineCutter cutter;
    const auto onLine = [&](std::string_view line, std::uint64_t offset, bool overlong) {
        const auto parts = overlong ? std::nullopt : splitFrameListLine(line);
        if (!parts || !allHexDigits(parts->hexDigits)) {
            ++counters.notUnderstood;
            return;
        }
        const std::uint64_t key = listTimeKey(parts->timeText);
        if (counters.lines > 0 && key < latest) {
            ++counters.reordered;
        }
        latest = std::max(latest, key);
        ++counters.lines;
        if (!indexKept) {
            return;
        }
        if (index.size() == mostIndexed) {
            // Not needed while the lines are in order; were they not, the list is refused.
            index = {};
            indexKept = false;
            return;
        }
        index.push_back({key, offset << kLengthBits | line.size()});
    };
    const auto firstPass =
        readWhole(file, [&](std::span<const std::uint8_t> bytes) { cutter.feed(bytes, onLine); });
    if (const auto* error = std::get_if<platform::FileError>(&firstPass)) {
        result.error = *error;
        result.counters = {};
        return result;
    }
    cutter.end(onLine);
    result.bytes = std::get<std::uint64_t>(firstPass);

    if (counters.reordered == 0) {
        FrameListReader reader(ListOrder::File);
        const auto secondPass = readWhole(
            file, [&](std::span<const std::uint8_t> bytes) { reader.feed(bytes, decoder, sink); });
        reader.end(decoder, sink);
        const std::uint64_t reordered = counters.reordered;
        counters = reader.counters();
        counters.reordered = reordered;
        if (const auto* error = std::get_if<platform::FileError>(&secondPass)) {
            result.error = *error;
        }
        return result;
    }
    if (!indexKept) {
        result.error = tooManyLinesError(mostIndexed);
        result.counters = {};
        return result;
    }
    putInTimeOrder(index);
    BlockCache cache(file);
    std::vector<std::uint8_t> frame;
    for (const IndexedLine& line : index) {
        bool hadCommand = false;
        if (decodeFrameListLine(cache.bytesAt(line.offset(), line.length()), frame, decoder, sink,
                                hadCommand)) {
            counters.commandBytes += hadCommand ? 1 : 0;
        } else {
            // The file changed since the first pass.
            --counters.lines;
            ++counters.notUnderstood;
        }
    }
    return result;
}

}  // namespace tarn
