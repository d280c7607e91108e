/*
 * Cuts a byte stream into messages with a two-state machine: inData_ tells whether the next byte
 * belongs to a header or to the data that header announced. The progress is kept in the reader's
 * members, so a message may be split between calls at any byte. A broken header stops the reader
 * until begin() clears broken_. For a session, a handler made for the one call passes finished
 * frames straight to LiveSession::feedFrame.
 */
#include "live/agw_reader.h"

#include <algorithm>

#include "live/live_session.h"

namespace tarn {

namespace {

constexpr std::size_t kKindAt = 4;
constexpr std::size_t kLengthAt = 28;

// The time is that of the call which completes a frame, even when the frame's first bytes came
// with an earlier call.
class SessionFrames final : public AgwFrameHandler {
public:
    SessionFrames(LiveSession& session, std::uint64_t arrivalMillis)
        : session_(session), arrivalMillis_(arrivalMillis) {}
    void onAgwFrame(std::span<const std::uint8_t> frame) override {
        session_.feedFrame(frame, arrivalMillis_);
    }

private:
    LiveSession& session_;
    std::uint64_t arrivalMillis_;
};

}  // namespace

std::array<std::uint8_t, kAgwHeaderBytes> agwRawFramesRequest() {
    std::array<std::uint8_t, kAgwHeaderBytes> header{};
    header[kKindAt] = 'k';
    return header;
}

void AgwReader::begin() {
    headerFill_ = 0;
    inData_ = false;
    broken_ = false;
    keep_ = false;
    frame_.clear();
    dataLeft_ = 0;
}

std::optional<std::string> AgwReader::feed(std::span<const std::uint8_t> bytes,
                                           AgwFrameHandler& handler) {
    if (broken_) {
        return "the server's messages are no AGW messages";
    }
    while (!bytes.empty()) {
        if (!inData_) {
            // Takes no more than the header still lacks: with 30 bytes held and 10 given, 6 go to
            // the header and 4 stay for the data.
            const std::size_t take = std::min(bytes.size(), kAgwHeaderBytes - headerFill_);
            std::copy_n(bytes.begin(), take, header_.begin() + static_cast<long>(headerFill_));
            headerFill_ += take;
            bytes = bytes.subspan(take);
            if (headerFill_ < kAgwHeaderBytes) {
                break;
            }
            headerFill_ = 0;
            dataLength_ = static_cast<std::uint32_t>(header_[kLengthAt]) |
                          static_cast<std::uint32_t>(header_[kLengthAt + 1]) << 8 |
                          static_cast<std::uint32_t>(header_[kLengthAt + 2]) << 16 |
                          static_cast<std::uint32_t>(header_[kLengthAt + 3]) << 24;
            // Checked before any data is stored, so frame_ never grows beyond kAgwLongestData.
            if (dataLength_ > kAgwLongestData) {
                broken_ = true;
                return "the server sent an AGW header with a data length of " +
                       std::to_string(dataLength_) + " bytes";
            }
            // A 'K' message's data is the port byte and the frame: none at all is no frame.
            keep_ = header_[kKindAt] == 'K' && dataLength_ > 1;
            frame_.clear();
            dataLeft_ = dataLength_;
            inData_ = true;
        }
        // A header without data comes through here with nothing to take and ends its message in
        // the same pass, even when the input is used up.
        const std::size_t take = std::min<std::size_t>(bytes.size(), dataLeft_);
        if (keep_) {
            frame_.insert(frame_.end(), bytes.begin(), bytes.begin() + static_cast<long>(take));
        }
        dataLeft_ -= static_cast<std::uint32_t>(take);
        bytes = bytes.subspan(take);
        if (dataLeft_ == 0) {
            inData_ = false;
            if (keep_) {
                // keep_ requires at least two data bytes, so element 0 exists.
                frame_[0] = 0x00;  // KISS data frame of port 0, in place of the port byte
                handler.onAgwFrame(frame_);
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> feedAgwToSession(AgwReader& reader, std::span<const std::uint8_t> bytes,
                                            LiveSession& session, std::uint64_t arrivalMillis) {
    SessionFrames frames(session, arrivalMillis);
    return reader.feed(bytes, frames);
}

}  // namespace tarn
