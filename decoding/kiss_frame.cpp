#include "decoding/kiss_frame.h"

#include <algorithm>
#include <cstring>

namespace tarn {

std::vector<std::uint8_t> kissUnescape(std::span<const std::uint8_t> escaped) {
    std::vector<std::uint8_t> out;
    out.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const std::uint8_t byte = escaped[i];
        if (byte == kFesc && i + 1 < escaped.size()) {
            if (escaped[i + 1] == kTfend) {
                out.push_back(kFend);
                ++i;
                continue;
            }
            if (escaped[i + 1] == kTfesc) {
                out.push_back(kFesc);
                ++i;
                continue;
            }
        }
        out.push_back(byte);
    }
    return out;
}

std::vector<std::uint8_t> kissEscape(std::span<const std::uint8_t> raw) {
    std::vector<std::uint8_t> out;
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

void KissReader::beginFile() {
    state_ = State::BetweenFrames;
    escapePending_ = false;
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
                escapePending_ = false;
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
                state_ = State::BetweenFrames;
            }
            break;
        }
        case State::InFrame: {
            const auto* fend = static_cast<const std::uint8_t*>(std::memchr(p, kFend, end - p));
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

void KissReader::endFile(FrameHandler& handler) {
    if (state_ == State::InFrame) {
        finishFrame(handler);
    }
    state_ = State::BetweenFrames;
}

// Un-escapes the bytes of one frame between begin and end (no FEND among them). A FESC at the
// end of the run stays pending, since its partner may arrive with the next chunk.
void KissReader::unescapeRun(const std::uint8_t* p, const std::uint8_t* end) {
    while (p < end) {
        if (escapePending_) {
            escapePending_ = false;
            if (*p == kTfend || *p == kTfesc) {
                append(*p == kTfend ? kFend : kFesc);
                ++p;
                continue;
            }
            // A FESC before any other byte stands for itself; that byte is examined afresh.
            append(kFesc);
        }
        const auto* fesc = static_cast<const std::uint8_t*>(std::memchr(p, kFesc, end - p));
        const std::uint8_t* runEnd = fesc == nullptr ? end : fesc;
        appendRun(p, static_cast<std::size_t>(runEnd - p));
        if (fesc == nullptr) {
            p = end;
        } else {
            escapePending_ = true;
            p = fesc + 1;
        }
    }
}

void KissReader::append(std::uint8_t byte) {
    if (length_ < head_.size()) {
        head_[length_] = byte;
    }
    ++length_;
}

void KissReader::appendRun(const std::uint8_t* begin, std::size_t count) {
    if (length_ < head_.size()) {
        const std::size_t kept = std::min<std::size_t>(count, head_.size() - length_);
        std::memcpy(head_.data() + length_, begin, kept);
    }
    length_ += count;
}

void KissReader::finishFrame(FrameHandler& handler) {
    if (escapePending_) {
        append(kFesc);  // a FESC standing last stays
        escapePending_ = false;
    }
    const std::size_t kept =
        static_cast<std::size_t>(std::min<std::uint64_t>(length_, head_.size()));
    state_ = State::BetweenFrames;
    handler.onFrame(KissFrame{std::span<const std::uint8_t>(head_.data(), kept), length_});
    length_ = 0;
}

}  // namespace tarn
