#pragma once

// The beacon's telemetry frame. The satellites send their telemetry in cycles of four
// sub-frames, each an AX.25 UI frame of 145 bytes with the KISS command byte. Element k is
// frame byte k + 1: counted from 0 with the command byte at 0, a frame's byte k is element k,
// and the frame buffer (the frame without its command byte) holds element k at index k - 1.
//
//   element   0       KISS command byte, never examined
//   elements  1..6    destination call sign, each character shifted left by one bit
//   element   7       destination SSID
//   elements  8..13   source call sign, shifted likewise
//   elements 14..16   source SSID, control, protocol identifier
//   elements 17..18   sync bytes 0xEB 0x90
//   elements 19..22   the sub-frame's four payload bytes
//   elements 23..31   further information bytes, not examined
//   element  32       sub-frame counter; its value modulo 4 selects the slot
//   elements 33..144  further information bytes, not examined

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarn::beacon {

// Length of a telemetry frame, the command byte included.
inline constexpr std::size_t kFrameLength = 145;

inline constexpr std::size_t kDestinationElement = 1;
inline constexpr std::size_t kDestinationSsidElement = 7;
inline constexpr std::size_t kSourceElement = 8;
inline constexpr std::size_t kSourceSsidElement = 14;
inline constexpr std::size_t kControlElement = 15;
inline constexpr std::size_t kProtocolElement = 16;
inline constexpr std::size_t kCallSignLength = 6;

inline constexpr std::size_t kSyncElement = 17;
inline constexpr std::array<std::uint8_t, 2> kSyncBytes{0xEB, 0x90};

inline constexpr std::size_t kPayloadElement = 19;
inline constexpr std::size_t kPayloadLength = 4;

inline constexpr std::size_t kCounterElement = 32;

// The frame bytes that the telemetry test and a record read: elements 0..32.
inline constexpr std::size_t kBytesRead = kCounterElement + 1;

}  // namespace tarn::beacon
