#include "capture/frame_list_one_pass.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "decoding/beacon_frame.h"
#include "decoding/frame_list.h"
#include "decoding/time_stamp.h"
#include "platform/large_buffer.h"
#include "platform/reading.h"

namespace tarn {

namespace {

// The file is read in pieces that stay in the cache while they are cut into lines.
constexpr std::size_t kPiece = std::size_t{1} << 17;
// A piece and the part of a line that the piece before or after it holds.
constexpr std::size_t kBufferBytes = kPiece + kLongestListLine + 1;
// The most bytes that the lines of one run of equal times, at the start of the pieces read
// from the end, may take while they wait for the piece before them.
constexpr std::size_t kMostWaitingRun = std::size_t{16} << 20;

// The cycles a list completes, kept as bytes until the list is known to be in order. A cycle
// of four frames whose groups and address fields are those its frames hold (as the decoder
// makes them) is kept as its frames alone, and each frame after the first without the bytes
// it shares with the first (the address fields, control and protocol bytes): half the memory.
class HeldCycles final : public RecordSink {
public:
    explicit HeldCycles(std::size_t limit) : limit_(limit) {}

    void addCycle(const BeaconCycle& cycle) override {
        const std::size_t frames = std::min(cycle.frames.size(), kMostFrames);
        const bool fromFrames = madeOfItsFrames(cycle);
        const std::size_t most = 4 + cycle.rxTimeText.size() + kHeadBytes * frames +
                                 (fromFrames ? frames : kGroupAndAddressBytes);
        if (blocks_.empty() || used_ + most > kBlock) {
            blocks_.push_back({platform::LargeBuffer(kBlock), 0});
            used_ = 0;
        }
        std::uint8_t* const start = blocks_.back().bytes.data() + used_;
        std::uint8_t* out = start;
        *out++ = fromFrames ? 1 : 0;
        *out++ = static_cast<std::uint8_t>(cycle.rxTime.size());
        *out++ = static_cast<std::uint8_t>(cycle.rxTimeText.size());
        *out++ = static_cast<std::uint8_t>(frames);
        out = std::copy(cycle.rxTimeText.begin(), cycle.rxTimeText.end(), out);
        if (fromFrames) {
            out = std::copy(cycle.frames[0].begin(), cycle.frames[0].end(), out);
            for (std::size_t f = 1; f < frames; ++f) {
                const SubframeHead& head = cycle.frames[f];
                const bool shares =
                    std::memcmp(head.data(), cycle.frames[0].data(), kSharedBytes) == 0;
                *out++ = shares ? 1 : 0;
                out = std::copy(head.begin() + (shares ? kSharedBytes : 0), head.end(), out);
            }
        } else {
            for (const auto& group : cycle.groups) {
                out = std::copy(group.begin(), group.end(), out);
            }
            out = std::copy(cycle.source.begin(), cycle.source.end(), out);
            out = std::copy(cycle.destination.begin(), cycle.destination.end(), out);
            for (std::size_t f = 0; f < frames; ++f) {
                out = std::copy(cycle.frames[f].begin(), cycle.frames[f].end(), out);
            }
        }
        const auto size = static_cast<std::size_t>(out - start);
        used_ += size;
        blocks_.back().used = used_;
        bytes_ += size;
    }

    bool full() const { return bytes_ > limit_; }

    // Hands every cycle to `sink`, in the order they came.
    void replay(RecordSink& sink) const {
        SubframeGroups groups;
        std::array<std::uint8_t, beacon::kCallSignLength> source;
        std::array<std::uint8_t, beacon::kCallSignLength> destination;
        std::array<SubframeHead, kMostFrames> frames;
        for (const Block& block : blocks_) {
            const std::uint8_t* in = block.bytes.data();
            const std::uint8_t* const end = in + block.used;
            while (in < end) {
                const bool fromFrames = in[0] != 0;
                const std::size_t timeBytes = in[1];
                const std::size_t textBytes = in[2];
                const std::size_t frameCount = in[3];
                in += 4;
                const std::string_view text(reinterpret_cast<const char*>(in), textBytes);
                in += textBytes;
                if (fromFrames) {
                    in = copyOut(in, frames[0]);
                    for (std::size_t f = 1; f < frameCount; ++f) {
                        const bool shares = *in++ != 0;
                        if (shares) {
                            std::copy_n(frames[0].begin(), kSharedBytes, frames[f].begin());
                        }
                        const std::size_t from = shares ? kSharedBytes : 0;
                        std::memcpy(frames[f].data() + from, in, kHeadBytes - from);
                        in += kHeadBytes - from;
                    }
                    for (std::size_t s = 0; s < groups.size(); ++s) {
                        std::copy_n(frames[s].begin() + beacon::kPayloadElement, groups[s].size(),
                                    groups[s].begin());
                    }
                    std::copy_n(frames[3].begin() + beacon::kSourceElement, source.size(),
                                source.begin());
                    std::copy_n(frames[3].begin() + beacon::kDestinationElement,
                                destination.size(), destination.begin());
                } else {
                    for (auto& group : groups) {
                        in = copyOut(in, group);
                    }
                    in = copyOut(in, source);
                    in = copyOut(in, destination);
                    for (std::size_t f = 0; f < frameCount; ++f) {
                        in = copyOut(in, frames[f]);
                    }
                }
                sink.addCycle(BeaconCycle{groups, source, destination, text.substr(0, timeBytes),
                                          text, std::span(frames.data(), frameCount)});
            }
        }
    }

private:
    static constexpr std::size_t kBlock = std::size_t{4} << 20;
    static constexpr std::size_t kMostFrames = 4;
    static constexpr std::size_t kHeadBytes = sizeof(SubframeHead);
    // The bytes before the payload that the frames of a cycle most often share.
    static constexpr std::size_t kSharedBytes = 16;
    static constexpr std::size_t kGroupAndAddressBytes =
        sizeof(SubframeGroups) + 2 * beacon::kCallSignLength;
    static_assert(RxTimeText::kRxTimeTextKept < 256);
    static_assert(kSharedBytes <= beacon::kPayloadElement &&
                  beacon::kPayloadElement + 4 <= kHeadBytes &&
                  beacon::kSourceElement + beacon::kCallSignLength <= kHeadBytes);

    // True when the cycle's groups and address fields are what its four frames hold, as the
    // frame that completed the cycle (the last) gives the address fields.
    static bool madeOfItsFrames(const BeaconCycle& cycle) {
        if (cycle.frames.size() != kMostFrames) {
            return false;
        }
        // Comparisons of sizes known here, which need no call.
        for (std::size_t s = 0; s < kMostFrames; ++s) {
            if (std::memcmp(cycle.groups[s].data(),
                            cycle.frames[s].data() + beacon::kPayloadElement,
                            sizeof cycle.groups[s]) != 0) {
                return false;
            }
        }
        const SubframeHead& last = cycle.frames[kMostFrames - 1];
        return std::memcmp(cycle.source.data(), last.data() + beacon::kSourceElement,
                           beacon::kCallSignLength) == 0 &&
               std::memcmp(cycle.destination.data(), last.data() + beacon::kDestinationElement,
                           beacon::kCallSignLength) == 0;
    }

    template <typename Array>
    static const std::uint8_t* copyOut(const std::uint8_t* in, Array& out) {
        std::memcpy(out.data(), in, out.size());
        return in + out.size();
    }

    struct Block {
        platform::LargeBuffer bytes;
        std::size_t used;
    };

    std::size_t limit_;
    std::vector<Block> blocks_;
    std::size_t used_ = 0;
    std::size_t bytes_ = 0;
};

// Lines of a list with their frames decoded, as the decoder takes them: each line's bytes are
// 0x00 and its time text (the time-stamp frame) in room for the longest, then 0x00 and its
// frame (the frame).
class DecodedLines {
public:
    struct Line {
        std::uint64_t key;
        std::size_t frameAt;  // where the frame's 0x00 lies, kTimeRoom bytes after the stamp's
        std::uint16_t timeBytes;
        std::uint16_t frameBytes;
        bool hadCommand;
    };

    DecodedLines() = default;
    DecodedLines(DecodedLines&&) = default;
    DecodedLines& operator=(DecodedLines&&) = default;

    const std::vector<Line>& lines() const { return lines_; }
    bool empty() const { return lines_.empty(); }
    std::size_t bytes() const { return used_; }
    void clear() {
        lines_.clear();
        used_ = 0;
    }

    // Cuts `text`, whose end ends a line, into lines as the rules say, and decodes those of the
    // shape; the others are counted.
    void cut(std::string_view text, FrameListCounters& counters) {
        std::size_t at = 0;
        while (at < text.size()) {
            const char c = text[at];
            if (c == '\n' || c == '\r') {
                ++at;
                continue;
            }
            const std::string_view rest = text.substr(at);
            std::uint8_t* const frame = room();
            if (const auto quick = quickFrameListLine(rest, frame + 1)) {
                keep(quick->key, rest, quick->timeBytes, quick->frameBytes, counters);
                at += quick->length;
                continue;
            }
            const std::string_view line = rest.substr(0, lineLength(rest));
            at += line.size();
            if (isBlankLine(line)) {
                continue;
            }
            const auto parts =
                line.size() > kLongestListLine ? std::nullopt : splitFrameListLine(line);
            if (!parts || !decodeHexDigits(parts->hexDigits, frame + 1)) {
                ++counters.notUnderstood;
                continue;
            }
            keep(listTimeKey(parts->timeText), parts->timeText, parts->timeText.size(),
                 parts->hexDigits.size() / 2, counters);
        }
    }

    // Appends copies of `from`'s lines [first, last).
    void append(const DecodedLines& from, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            const Line& line = from.lines_[i];
            const std::size_t begin = line.frameAt - kTimeRoom;
            const std::size_t count = kTimeRoom + 1 + line.frameBytes;
            std::uint8_t* const frame = room();
            std::memcpy(frame - kTimeRoom, from.bytes_.data() + begin, count);
            Line copy = line;
            copy.frameAt = static_cast<std::size_t>(frame - bytes_.data());
            lines_.push_back(copy);
            used_ = copy.frameAt + 1 + line.frameBytes;
        }
    }

    // Gives line `i` to the decoder: its time stamp, then its frame.
    void decode(std::size_t i, CaptureDecoder& decoder, RecordSink& sink) const {
        const Line& line = lines_[i];
        const std::uint8_t* const frame = bytes_.data() + line.frameAt;
        decoder.decodeTextTimeStamp(std::span(frame - kTimeRoom, 1 + line.timeBytes), sink);
        // A telemetry frame's line that carried the KISS command byte: its own 0x00 is the
        // frame's command byte.
        decoder.decodeFrame(line.hadCommand ? std::span(frame + 1, line.frameBytes)
                                            : std::span(frame, 1 + line.frameBytes),
                            sink);
    }
    void decode(std::size_t first, std::size_t last, CaptureDecoder& decoder,
                RecordSink& sink) const {
        for (std::size_t i = first; i < last; ++i) {
            decode(i, decoder, sink);
        }
    }

private:
    static constexpr std::size_t kTimeRoom = 1 + kLongestListTime;

    // The length of the line at the start of `text`: up to its first CR or LF.
    static std::size_t lineLength(std::string_view text) {
        const void* lf = std::memchr(text.data(), '\n', text.size());
        const std::size_t upToLf =
            lf == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
        const void* cr = std::memchr(text.data(), '\r', upToLf);
        return cr == nullptr ? upToLf : static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
    }

    // Where the next line's frame goes: after room for its time text, with room for the
    // longest frame after it.
    std::uint8_t* room() {
        const std::size_t need = used_ + kTimeRoom + 1 + kLongestListFrame;
        if (need > bytes_.size()) {
            bytes_.resize(std::max(need, 2 * bytes_.size()));
        }
        return bytes_.data() + used_ + kTimeRoom;
    }

    // Keeps the line whose frame room() placed and its digits decoded. `text` begins with
    // its time text.
    void keep(std::uint64_t key, std::string_view text, std::size_t timeBytes,
              std::size_t frameBytes, FrameListCounters& counters) {
        std::uint8_t* const slot = bytes_.data() + used_;
        std::uint8_t* const frame = slot + kTimeRoom;
        slot[0] = 0x00;
        if (text.size() >= kLongestListTime) {
            // The whole room at once, in a copy of a size known here.
            std::memcpy(slot + 1, text.data(), kLongestListTime);
        } else {
            std::memcpy(slot + 1, text.data(), timeBytes);
        }
        frame[0] = 0x00;
        const bool hadCommand = carriesCommandByte(frameBytes, frame[1]);
        lines_.push_back({key, used_ + kTimeRoom, static_cast<std::uint16_t>(timeBytes),
                          static_cast<std::uint16_t>(frameBytes), hadCommand});
        used_ += kTimeRoom + 1 + frameBytes;
        ++counters.lines;
        counters.commandBytes += hadCommand ? 1 : 0;
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t used_ = 0;
    std::vector<Line> lines_;
};

enum class Outcome { Decoded, FallingTimes, GivenUp, Failed };

// One read of the list, forwards or backwards, into the held cycles.
class OnePass {
public:
    OnePass(const platform::FileDescriptor& file, CaptureDecoder& decoder, std::size_t heldLimit)
        : file_(file),
          decoder_(decoder),
          held_(heldLimit),
          heldLimit_(heldLimit),
          buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kBufferBytes)) {}

    // Reads the list from its start while its times rise (or stay). Gives FallingTimes at the
    // first time that falls when every time before it was the same.
    Outcome forward() {
        std::size_t carried = 0;
        std::uint64_t offset = 0;
        bool first = true;
        for (;;) {
            const auto read = platform::readAt(file_, std::span(buffer_.get() + carried, kPiece), offset);
            if (const auto* error = std::get_if<platform::FileError>(&read)) {
                error_ = *error;
                return Outcome::Failed;
            }
            const std::size_t count = std::get<std::size_t>(read);
            offset += count;
            const std::size_t size = carried + count;
            const std::size_t start = first ? byteOrderMarkOf(size) : 0;
            first = false;
            if (count == 0) {
                bytesRead_ = offset;
                cutPiece(start, size);
                return giveInOrder();
            }
            const std::size_t end = afterLastLineEnd(start, size);
            if (end > start) {
                cutPiece(start, end);
                if (const Outcome outcome = giveInOrder(); outcome != Outcome::Decoded) {
                    return outcome;
                }
            }
            carried = size - end;
            if (carried > kLongestListLine || held_.full()) {
                return Outcome::GivenUp;
            }
            std::memmove(buffer_.get(), buffer_.get() + end, carried);
        }
    }

    // Reads the list of `size` bytes from its end, while its times rise towards the end.
    Outcome backward(std::uint64_t size) {
        std::vector<std::uint8_t> fragment;  // the start of the piece after, before its first line end
        for (std::uint64_t end = size; end > 0;) {
            // Pieces at the file's edges of kPiece bytes, the first one the rest at its end.
            const std::uint64_t begin = (end - 1) / kPiece * kPiece;
            const auto count = static_cast<std::size_t>(end - begin);
            const auto read = platform::readAt(file_, std::span(buffer_.get(), count), begin);
            if (const auto* error = std::get_if<platform::FileError>(&read)) {
                error_ = *error;
                return Outcome::Failed;
            }
            if (std::get<std::size_t>(read) != count) {
                return Outcome::GivenUp;  // the file changed
            }
            std::copy(fragment.begin(), fragment.end(), buffer_.get() + count);
            const std::size_t filled = count + fragment.size();
            std::size_t from = 0;
            if (begin == 0) {
                from = byteOrderMarkOf(filled);
            } else {
                from = firstLineEnd(filled);
                if (from == filled && filled > kLongestListLine) {
                    return Outcome::GivenUp;
                }
            }
            cutPiece(from, filled);
            fragment.assign(buffer_.get(), buffer_.get() + from);
            if (!giveNewestFirst() || held_.full() || waiting_.bytes() > kMostWaitingRun) {
                return Outcome::GivenUp;
            }
            end = begin;
        }
        waiting_.decode(0, waiting_.lines().size(), decoder_, held_);
        // Every line but those of the first time in the file came after a later one.
        counters_.reordered = counters_.lines - waiting_.lines().size();
        bytesRead_ = size;
        return Outcome::Decoded;
    }

    // Forgets the forward read, for a read from the end.
    void restart() {
        counters_ = {};
        held_ = HeldCycles(heldLimit_);
        piece_.clear();
        waiting_.clear();
        anyLine_ = false;
    }

    const FrameListCounters& counters() const { return counters_; }
    const HeldCycles& held() const { return held_; }
    const platform::FileError& error() const { return error_; }
    std::uint64_t bytesRead() const { return bytesRead_; }

private:
    std::string_view text(std::size_t from, std::size_t to) const {
        return {reinterpret_cast<const char*>(buffer_.get()) + from, to - from};
    }

    std::size_t byteOrderMarkOf(std::size_t size) const {
        return utf8ByteOrderMarkAt(std::span(buffer_.get(), size));
    }

    // Just after the last CR or LF of the buffer's bytes [from, to); `from` when there is none.
    std::size_t afterLastLineEnd(std::size_t from, std::size_t to) const {
        for (std::size_t i = to; i > from; --i) {
            const std::uint8_t b = buffer_[i - 1];
            if (b == '\n' || b == '\r') {
                return i;
            }
        }
        return from;
    }

    // The first CR or LF of the buffer's first `size` bytes; `size` when there is none.
    std::size_t firstLineEnd(std::size_t size) const {
        const std::string_view all = text(0, size);
        const auto at = all.find_first_of("\r\n");
        return at == std::string_view::npos ? size : at;
    }

    void cutPiece(std::size_t from, std::size_t to) {
        piece_.clear();
        piece_.cut(text(from, to), counters_);
    }

    // The piece's lines in file order, while their times do not fall.
    Outcome giveInOrder() {
        const auto& lines = piece_.lines();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::uint64_t key = lines[i].key;
            if (!anyLine_) {
                anyLine_ = true;
                firstKey_ = key;
                latest_ = key;
            }
            if (key < latest_) {
                return latest_ == firstKey_ ? Outcome::FallingTimes : Outcome::GivenUp;
            }
            latest_ = key;
            piece_.decode(i, decoder_, held_);
        }
        return Outcome::Decoded;
    }

    // The piece's lines, read from the end of the file, in time order: its runs of equal times
    // from the last to the first, each in file order. The piece's first run waits, since the
    // piece before may end with lines of the same time; the one that waited from the piece
    // after goes before this piece's last run, or after it when it has the same time. False
    // when a time rises towards the start of the file.
    bool giveNewestFirst() {
        const auto& lines = piece_.lines();
        const std::size_t count = lines.size();
        for (std::size_t end = count; end > 0;) {
            std::size_t begin = end - 1;
            while (begin > 0 && lines[begin - 1].key == lines[begin].key) {
                --begin;
            }
            const std::uint64_t key = lines[begin].key;
            const bool last = end == count;
            const bool waiting = last && !waiting_.empty();
            const std::uint64_t after = end < count ? lines[end].key : waiting ? waitingKey() : key;
            if (after > key) {
                return false;
            }
            const bool joins = waiting && after == key;
            if (waiting && !joins) {
                giveWaiting();
            }
            if (begin == 0) {
                spare_.clear();
                spare_.append(piece_, 0, end);
                spare_.append(waiting_, 0, waiting_.lines().size());
                std::swap(waiting_, spare_);
            } else {
                piece_.decode(begin, end, decoder_, held_);
                if (joins) {
                    giveWaiting();
                }
            }
            end = begin;
        }
        return true;
    }

    std::uint64_t waitingKey() const { return waiting_.lines().front().key; }

    void giveWaiting() {
        waiting_.decode(0, waiting_.lines().size(), decoder_, held_);
        waiting_.clear();
    }

    const platform::FileDescriptor& file_;
    CaptureDecoder& decoder_;
    HeldCycles held_;
    std::size_t heldLimit_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    DecodedLines piece_;
    DecodedLines waiting_;
    DecodedLines spare_;  // the next waiting_, in memory kept from one piece to the next
    FrameListCounters counters_;
    bool anyLine_ = false;
    std::uint64_t firstKey_ = 0;
    std::uint64_t latest_ = 0;
    platform::FileError error_;
    std::uint64_t bytesRead_ = 0;
};

}  // namespace

std::optional<OrderedListResult> decodeListInOnePass(const platform::FileDescriptor& file,
                                                     std::uint64_t size, CaptureDecoder& decoder,
                                                     RecordSink& sink, std::size_t heldLimit) {
    const CaptureDecoder before = decoder;
    OnePass pass(file, decoder, heldLimit);
    Outcome outcome = pass.forward();
    if (outcome == Outcome::FallingTimes) {
        decoder = before;
        pass.restart();
        outcome = pass.backward(size);
    }
    if (outcome == Outcome::GivenUp) {
        decoder = before;
        return std::nullopt;
    }
    OrderedListResult result;
    if (outcome == Outcome::Failed) {
        decoder = before;
        result.error = pass.error();
        return result;
    }
    pass.held().replay(sink);
    result.counters = pass.counters();
    result.bytes = pass.bytesRead();
    return result;
}

}  // namespace tarn
