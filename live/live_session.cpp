/*
 * Takes frames from a KISS byte stream or ready cut, and sends both through takeFrame, which
 * counts, stamps, decodes and records them. On the stream path, feed() notes the arrival time in
 * frameMillis_ before the reader calls back onFrame, which relies on it. The decoder calls back
 * too: completed cycles arrive at addCycle, are counted and go on to the sink. beginStream()
 * resets the framing state but keeps the counters.
 */
#include "live/live_session.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>

#include "decoding/satellite.h"
#include "decoding/time_stamp.h"

namespace tarn {

namespace {

// A binary time-stamp frame: its command byte and the big-endian count of milliseconds.
std::array<std::uint8_t, kBinaryStampLength> binaryStamp(std::uint64_t millis) {
    millis = std::min(millis, kLastBinaryStampMillis);
    std::array<std::uint8_t, kBinaryStampLength> frame{};
    frame[0] = kBinaryStampCommand;
    // Fills from the last byte backwards, lowest byte first: 0x0102 puts 02 in byte 8 and 01 in
    // byte 7.
    for (int i = 8; i >= 1; --i) {
        frame[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(millis & 0xFF);
        millis >>= 8;
    }
    return frame;
}

}  // namespace

std::uint64_t utcMillisNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

LiveSession::LiveSession(CaptureDecoder& decoder, RecordSink& sink, RecordingSink* recording)
    : decoder_(decoder), sink_(sink), recording_(recording) {
    reader_.beginFile();
}

void LiveSession::beginStream() {
    reader_.beginFile();
    frameBegun_ = false;
    // Otherwise a stamp that ended the old connection would keep the new one's first frame from
    // getting its arrival time.
    afterServerStamp_ = false;
}

void LiveSession::feed(std::span<const std::uint8_t> bytes, std::uint64_t arrivalMillis) {
    // The reader is fed up to and including each FEND in turn, so that before every piece it
    // tells whether a frame is open, and so whether the piece brings that frame's first byte.
    while (!bytes.empty()) {
        const auto* fend =
            static_cast<const std::uint8_t*>(std::memchr(bytes.data(), kFend, bytes.size()));
        const std::size_t length =
            fend == nullptr ? bytes.size() : static_cast<std::size_t>(fend - bytes.data()) + 1;
        // A piece that is a lone FEND brings no frame bytes, so it must not set the time of the
        // frame.
        const bool bringsFrameBytes = length > 1 || fend == nullptr;
        // Asked before the reader sees the piece, as the FEND at its end may close the frame.
        // frameBegun_ keeps later pieces of the same frame from moving the time.
        if (reader_.inFrame() && !frameBegun_ && bringsFrameBytes) {
            frameBegun_ = true;
            frameMillis_ = arrivalMillis;
        }
        reader_.feed(bytes.first(length), *this);
        bytes = bytes.subspan(length);
    }
}

void LiveSession::onFrame(std::span<const std::uint8_t> bytes, std::uint64_t length, bool) {
    frameBegun_ = false;
    takeFrame(bytes, length);
}

void LiveSession::feedFrame(std::span<const std::uint8_t> frame, std::uint64_t arrivalMillis) {
    frameMillis_ = arrivalMillis;
    // The full size goes along with the shortened bytes so that takeFrame can tell a cut: 40000
    // bytes arrive as 32767 kept with length 40000.
    takeFrame(frame.first(std::min(frame.size(), kLiveFrameBytes)), frame.size());
}

void LiveSession::takeFrame(std::span<const std::uint8_t> kept, std::uint64_t length) {
    if (length == 0) {
        return;
    }
    if (length > kept.size()) {
        ++counters_.cutFrames;
    }
    const bool isStamp = isTimeStamp(kept, kept.size());
    if (isStamp) {
        ++counters_.serverStamps;
    } else {
        ++counters_.frames;
        counters_.lastFrameMillis = frameMillis_;
    }
    recorded_.clear();
    // A server stamp covers just the one frame after it. For stamp, frame, frame, the first frame
    // keeps the server's time and the second gets an arrival stamp.
    if (!isStamp && !afterServerStamp_) {
        const auto stamp = binaryStamp(frameMillis_);
        ++counters_.arrivalStamps;
        decoder_.decodeFrame(stamp, *this);
        appendFramed(stamp, recorded_);
    }
    // Set after the test above, which needs the value left by the previous frame.
    afterServerStamp_ = isStamp;
    // May call addCycle before it returns, so the sink can receive a cycle before the frame that
    // completed it is recorded.
    decoder_.decodeFrame(kept, *this);
    if (recording_ != nullptr) {
        appendFramed(kept, recorded_);
        recording_->write(recorded_);
    }
}

void LiveSession::addCycle(const BeaconCycle& cycle) {
    // Counted before the sink is called, so the counters already include the record the sink is
    // given.
    ++counters_.records;
    // The satellite of the record's path, as the exports tell it.
    std::string path;
    for (const std::uint8_t byte : cycle.source) {
        path += addressCharacter(byte);
    }
    path += " -> ";
    for (const std::uint8_t byte : cycle.destination) {
        path += addressCharacter(byte);
    }
    switch (satelliteOfPath(path)) {
    case Satellite::A:
        ++counters_.recordsA;
        break;
    case Satellite::B:
        ++counters_.recordsB;
        break;
    case Satellite::Other:
        break;
    }
    sink_.addCycle(cycle);
}

void LiveSession::appendFramed(std::span<const std::uint8_t> frame,
                               std::vector<std::uint8_t>& out) {
    out.push_back(kFend);
    const std::vector<std::uint8_t> escaped = kissEscape(frame);
    out.insert(out.end(), escaped.begin(), escaped.end());
    out.push_back(kFend);
}

}  // namespace tarn
