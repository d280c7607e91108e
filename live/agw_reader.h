#pragma once

// The AGW packet engine's protocol (AGWPE; Dire Wolf's port 8000, UZ7HO's soundmodem), as
// far as a receiver needs it. Every message, either way, is a 36-byte header and its data:
//
//   offset  size  field
//        0     1  radio port (0 = the first)
//        1     3  reserved, 0
//        4     1  kind of message, an ASCII letter
//        5     1  reserved, 0
//        6     1  PID
//        7     1  reserved, 0
//        8    10  call sign from, NUL-padded
//       18    10  call sign to, NUL-padded
//       28     4  length of the data after the header, little-endian
//       32     4  reserved ("user")
//
// The client sends kind 'k' (no data) to ask for raw frames; from then on the server sends
// each frame it hears as kind 'K', whose data is one byte (the radio port in the KISS
// command-byte manner) and the AX.25 frame without its FCS. The reader hands on such a frame
// with a KISS command byte 0x00 in place of that byte, so that it decodes as a KISS frame.
// Other kinds (the server's answers to other clients' questions, monitor texts) are skipped.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarn {

class LiveSession;

inline constexpr std::size_t kAgwHeaderBytes = 36;
// The most data one message may carry; a header that says more is no AGW header, and the
// stream cannot be trusted after it.
inline constexpr std::uint32_t kAgwLongestData = 65536;

// The header of a 'k' message: asks the server for every frame heard, raw.
std::array<std::uint8_t, kAgwHeaderBytes> agwRawFramesRequest();

// Where the reader hands the frames: one call a frame, KISS command byte first. The bytes stay
// valid during the call only.
class AgwFrameHandler {
public:
    virtual void onAgwFrame(std::span<const std::uint8_t> frame) = 0;

protected:
    ~AgwFrameHandler() = default;
};

// A byte-fed reader of the messages an AGW server sends: feed it the bytes of a connection in
// pieces of any size, in order.
class AgwReader {
public:
    // A new connection: the reader waits for a header.
    void begin();

    // Reads `bytes` and hands on every 'K' frame they complete. Returns why the stream is no
    // AGW stream when a header is broken (a data length above kAgwLongestData); the reader
    // then reads nothing more until begin().
    std::optional<std::string> feed(std::span<const std::uint8_t> bytes, AgwFrameHandler& handler);

private:
    std::array<std::uint8_t, kAgwHeaderBytes> header_{};
    std::size_t headerFill_ = 0;
    std::uint32_t dataLength_ = 0;
    bool inData_ = false;
    bool broken_ = false;
    // A 'K' message's frame as it arrives, its command byte first; the data of other kinds
    // is counted off, not kept.
    bool keep_ = false;
    std::vector<std::uint8_t> frame_;
    std::uint32_t dataLeft_ = 0;
};

// Reads `bytes` with `reader` and gives every 'K' frame they complete to `session`
// (LiveSession::feedFrame) as arrived at `arrivalMillis` (ms since 1970, UTC). Returns what
// AgwReader::feed returns.
std::optional<std::string> feedAgwToSession(AgwReader& reader, std::span<const std::uint8_t> bytes,
                                            LiveSession& session, std::uint64_t arrivalMillis);

}  // namespace tarn
