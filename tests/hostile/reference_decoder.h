#pragma once

// A second decoder, written to be read rather than to be fast: the capture rules applied
// literally, one byte at a time, to a whole file held in memory, keeping every frame whole.
// The hostile-capture tests and the fuzz targets hold the decoding core against it on inputs
// whose outcome cannot be worked out by hand (noise, fuzzed bytes).
//
// It shares nothing with the core but the channel conversions (tested on their own) and the
// plain result types, so that a fault in the core's framing, un-escaping, time-stamp test or
// cycle assembly shows up as a difference.

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "decoding/capture_decoder.h"
#include "decoding/channel_table.h"
#include "decoding/tlm_record.h"

namespace tarn::reference {

class ReferenceDecoder {
public:
    // The longest reception-time text kept: "YYYY-MM-DD hh:mm:ss.mmm", the first 23 bytes
    // after the command byte.
    static constexpr std::size_t kRxTimeTextKept = 23;

    // Decodes one capture file; the state carries over to the next call, as in a batch.
    void decodeFile(std::span<const std::uint8_t> file, std::vector<TlmRecord>& records) {
        counters_.bytes += file.size();
        std::size_t i = 0;
        while (i < file.size()) {
            const std::uint8_t first = file[i++];
            if (first != kFend) {
                // Everything up to and including the next FEND is discarded.
                while (i < file.size() && file[i++] != kFend) {
                }
                continue;
            }
            std::vector<std::uint8_t> escaped;
            while (i < file.size()) {
                const std::uint8_t byte = file[i++];
                if (byte == kFend) {
                    break;
                }
                escaped.push_back(byte);
            }
            processFrame(escaped, records);
        }
    }

    const DecodeCounters& counters() const { return counters_; }
    const std::string& rxTimeText() const { return rxTimeText_; }

private:
    void processFrame(const std::vector<std::uint8_t>& escaped, std::vector<TlmRecord>& records) {
        std::vector<std::uint8_t> frame;
        for (std::size_t i = 0; i < escaped.size(); ++i) {
            const bool escapePair = escaped[i] == kFesc && i + 1 < escaped.size();
            if (escapePair && escaped[i + 1] == kTfend) {
                frame.push_back(kFend);
                ++i;
            } else if (escapePair && escaped[i + 1] == kTfesc) {
                frame.push_back(kFesc);
                ++i;
            } else {
                frame.push_back(escaped[i]);
            }
        }
        ++counters_.frames;
        counters_.emptyFrames += frame.empty() ? 1 : 0;
        counters_.longFrames += frame.size() > 512 ? 1 : 0;
        frameLength_ = frame.size();
        for (std::size_t k = 1; k < frame.size() && k <= 512; ++k) {
            frameBuffer_[k - 1] = frame[k];
        }
        timeStampTest(frame);
        telemetryTest(records);
    }

    void timeStampTest(const std::vector<std::uint8_t>& frame) {
        if (frame.size() == 9 && frame[0] == 0x09) {
            std::uint64_t millis = 0;
            for (std::size_t k = 1; k < 9; ++k) {
                millis = millis * 256 + frame[k];
            }
            // 9999-12-31 23:59:59.999 UTC is the last moment a binary stamp may name.
            if (millis <= 253402300799999ULL) {
                rxTimeText_ = utcText(millis);
                ++counters_.timeStampFrames;
                return;
            }
        }
        if (frame.size() >= 20 &&
            (fits(frame, "9999s99s99_99:99:99") || fits(frame, "99s99s9999_99:99:99"))) {
            const std::size_t kept = std::min(frame.size() - 1, kRxTimeTextKept);
            rxTimeText_.assign(frame.begin() + 1,
                               frame.begin() + 1 + static_cast<std::ptrdiff_t>(kept));
            ++counters_.timeStampFrames;
        }
    }

    // Whether the 19 bytes after the command byte fit `pattern`: '9' a digit, 's' a date
    // separator ("-", "." or "/", both the same), '_' a space or "T", anything else itself.
    static bool fits(const std::vector<std::uint8_t>& frame, const char* pattern) {
        char separator = 0;
        for (std::size_t k = 0; k < 19; ++k) {
            const char c = static_cast<char>(frame[k + 1]);
            switch (pattern[k]) {
            case '9':
                if (c < '0' || c > '9') {
                    return false;
                }
                break;
            case 's':
                if (c != '-' && c != '.' && c != '/') {
                    return false;
                }
                if (separator != 0 && c != separator) {
                    return false;
                }
                separator = c;
                break;
            case '_':
                if (c != ' ' && c != 'T') {
                    return false;
                }
                break;
            default:
                if (c != pattern[k]) {
                    return false;
                }
            }
        }
        return true;
    }

    static std::string utcText(std::uint64_t millis) {
        using namespace std::chrono;
        const sys_time<milliseconds> moment{milliseconds{static_cast<std::int64_t>(millis)}};
        const auto day = floor<days>(moment);
        const year_month_day date{day};
        const hh_mm_ss time{moment - day};
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d.%03d", int(date.year()),
                      unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                      int(time.minutes().count()), int(time.seconds().count()),
                      int(time.subseconds().count()));
        return text;
    }

    void telemetryTest(std::vector<TlmRecord>& records) {
        // Frame-buffer elements are counted from 1: element k is frameBuffer_[k - 1].
        if (frameLength_ != 145 || frameBuffer_[16] != 0xEB || frameBuffer_[17] != 0x90) {
            return;
        }
        ++counters_.telemetryFrames;
        const std::size_t s = frameBuffer_[31] % 4;
        const bool cycleInProgress = have_[0] || have_[1] || have_[2] || have_[3];
        if (s == 0) {
            counters_.droppedCycles += cycleInProgress ? 1 : 0;
            resetGroups();
        }
        for (std::size_t k = 0; k < 4; ++k) {
            groups_[s][k] = frameBuffer_[18 + k];
        }
        have_[s] = true;
        if (s == 3) {
            if (have_[0] && have_[1] && have_[2]) {
                addRecord(records);
            } else {
                ++counters_.droppedCycles;
            }
            resetGroups();
        }
    }

    void resetGroups() {
        groups_ = {};
        have_ = {};
    }

    void addRecord(std::vector<TlmRecord>& records) {
        TlmRecord record;
        record.rxTime = rxTimeText_.substr(0, 19);
        const auto character = [](std::uint8_t byte) {
            // Halves go to the even neighbour under the default rounding mode.
            return static_cast<char>(static_cast<int>(std::nearbyint(byte / 2.0)));
        };
        for (std::size_t k = 8; k <= 13; ++k) {
            record.path += character(frameBuffer_[k - 1]);
        }
        record.path += " -> ";
        for (std::size_t k = 1; k <= 6; ++k) {
            record.path += character(frameBuffer_[k - 1]);
        }
        record.groups = groups_;
        record.value = convertChannels(groups_);
        ++counters_.records;
        records.push_back(record);
    }

    DecodeCounters counters_;
    std::uint64_t frameLength_ = 0;
    std::array<std::uint8_t, 512> frameBuffer_{};
    std::string rxTimeText_;
    SubframeGroups groups_{};
    std::array<bool, 4> have_{};
};

}  // namespace tarn::reference
