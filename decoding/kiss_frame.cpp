/*
 * Turns KISS-framed bytes into un-escaped frames, and raw bytes back into escaped ones. The reader
 * keeps its state, a waiting FESC and the frame's length between calls, so a frame may arrive in
 * pieces. Each piece is searched for the next FEND, the bytes before it are un-escaped into a
 * buffer of fixed size, and the FEND hands the frame to the handler. Bytes beyond the buffer are
 * counted but not kept.
 */
#include "decoding/kiss_frame.h"

#include <algorithm>
#include <cstring>

namespace tarn {

// Un-escaping never lengthens a frame, so the reserved size is enough.
std::vector<std::uint8_t> kissUnescape(std::span<const std::uint8_t> escaped) {
    std::vector<std::uint8_t> out;
    out.reserve(escaped.size());
    const auto keep = [&out](std::uint8_t byte) { out.push_back(byte); };
    KissUnescaper unescaper;
    for (const std::uint8_t byte : escaped) {
        unescaper.push(byte, keep);
    }
    unescaper.finish(keep);
    return out;
}

std::size_t kissUnescapeHead(std::span<const std::uint8_t> escaped, std::span<std::uint8_t> out) {
    std::size_t written = 0;
    const auto keep = [&](std::uint8_t byte) {
        // One push can complete two bytes when a single place is left; the second is then dropped.
        if (written < out.size()) {
            out[written++] = byte;
        }
    };
    // Runs without a FESC are copied whole; every FESC goes through the un-escaping step.
    KissUnescaper unescaper;
    std::size_t at = 0;
    while (at < escaped.size() && written < out.size()) {
        // While a FESC waits, the next byte must go through push: copied directly, it would land
        // ahead of that FESC.
        if (!unescaper.pending()) {
            const std::uint8_t* from = escaped.data() + at;
            const auto* fesc =
                static_cast<const std::uint8_t*>(std::memchr(from, kFesc, escaped.size() - at));
            const auto run =
                std::min(static_cast<std::size_t>(
                             (fesc == nullptr ? escaped.data() + escaped.size() : fesc) - from),
                         out.size() - written);
            std::memcpy(out.data() + written, from, run);
            written += run;
            at += run;
            if (at == escaped.size() || written == out.size()) {
                break;
            }
        }
        unescaper.push(escaped[at++], keep);
    }
    unescaper.finish(keep);
    return written;
}

std::vector<std::uint8_t> kissEscape(std::span<const std::uint8_t> raw) {
    std::vector<std::uint8_t> out;
    // The extra eighth is only an estimate; a frame of nothing but FENDs and FESCs doubles in
    // size.
    out.reserve(raw.size() + raw.size() / 8);
    for (const std::uint8_t byte : raw) {
        if (byte == kFend) {
            out.push_back(kFesc);
            out.push_back(kTfend);
        } else if (byte == kFesc) {
            out.push_back(kFesc);
            out.push_back(kTfesc);
        } else {
            out.push_back(byte);
        }
    }
    return out;
}

// A frame still open is dropped without reaching the handler.
void KissReader::beginFile() {
    state_ = State::BetweenFrames;
    unescaper_ = KissUnescaper{};
    length_ = 0;
}

void KissReader::feed(std::span<const std::uint8_t> bytes, FrameHandler& handler) {
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* const end = p + bytes.size();
    while (p < end) {
        switch (state_) {
        case State::BetweenFrames:
            if (*p++ == kFend) {
                state_ = State::InFrame;
                length_ = 0;
                unescaper_ = KissUnescaper{};
            } else {
                state_ = State::Skipping;
            }
            break;
        case State::Skipping: {
            const auto* fend = static_cast<const std::uint8_t*>(std::memchr(p, kFend, end - p));
            if (fend == nullptr) {
                p = end;
            } else {
                p = fend + 1;
                // The FEND that ended the skip is used up, so the next frame needs one of its own.
                state_ = State::BetweenFrames;
            }
            break;
        }
        case State::InFrame: {
            const auto* fend = static_cast<const std::uint8_t*>(std::memchr(p, kFend, end - p));
            // The run is empty when a FEND directly follows the opening one, and a frame of length
            // 0 is handed on.
            unescapeRun(p, fend == nullptr ? end : fend);
            if (fend == nullptr) {
                p = end;
            } else {
                finishFrame(handler);
                p = fend + 1;
            }
            break;
        }
        }
    }
}

// An unfinished skip yields nothing.
void KissReader::endFile(FrameHandler& handler) {
    if (state_ == State::InFrame) {
        finishFrame(handler);
    }
    state_ = State::BetweenFrames;
}

// Un-escapes the bytes of one frame between begin and end (no FEND among them): runs without
// a FESC are copied whole, and every FESC goes through the un-escaping step. A FESC at the end
// of the run stays pending, since its partner may arrive with the next chunk.
void KissReader::unescapeRun(const std::uint8_t* p, const std::uint8_t* end) {
    const auto keep = [this](std::uint8_t byte) { append(byte); };
    while (p < end) {
        if (!unescaper_.pending()) {
            const auto* fesc = static_cast<const std::uint8_t*>(std::memchr(p, kFesc, end - p));
            const std::uint8_t* runEnd = fesc == nullptr ? end : fesc;
            appendRun(p, static_cast<std::size_t>(runEnd - p));
            p = runEnd;
            if (p == end) {
                break;
            }
        }
        unescaper_.push(*p++, keep);
    }
}

void KissReader::append(std::uint8_t byte) {
    if (length_ < head_.size()) {
        head_[length_] = byte;
    }
    ++length_;
}

// With 1025 bytes of room, 1000 filled and a run of 100, 25 bytes are copied and the length
// becomes 1100.
void KissReader::appendRun(const std::uint8_t* begin, std::size_t count) {
    if (length_ < head_.size()) {
        const std::size_t kept = std::min<std::size_t>(count, head_.size() - length_);
        std::memcpy(head_.data() + length_, begin, kept);
    }
    length_ += count;
}

void KissReader::finishFrame(FrameHandler& handler) {
    // This comes before the size is taken, since a FESC standing last adds one byte to the length.
    unescaper_.finish([this](std::uint8_t byte) { append(byte); });
    const std::size_t kept =
        static_cast<std::size_t>(std::min<std::uint64_t>(length_, head_.size()));
    // Set before the call, so a handler that asks the reader finds the frame already ended.
    state_ = State::BetweenFrames;
    handler.onFrame(std::span<const std::uint8_t>(head_.data(), kept), length_, false);
    length_ = 0;
}

}  // namespace tarn
