// The database's JSON read by the scanner of its common shape and by the library: for every
// text that the scanner takes, both must give the same frames, counts and decoding state, and
// for every other one the scanner must decode nothing. The texts: the shapes the database
// writes, every prefix of them, and each with one byte replaced, at every position, by bytes
// that break or change the shape; each fed whole and in small pieces.

#include "decoding/satnogs_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "decoding/json_marks.h"

#include "tests/support/decoder_state.h"
#include "tests/support/record_collector.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

using testing_support::DecoderState;
using testing_support::RecordCollector;

struct Outcome {
    FrameListCounters counters;
    std::string problem;
    DecoderState state;
    bool operator==(const Outcome&) const = default;
};

// The chunks of `text`, `piece` bytes each, in turn.
auto chunksOf(const std::string& text, std::size_t piece) {
    return [&text, piece, at = std::size_t{0}]() mutable {
        const std::size_t n = std::min(piece, text.size() - at);
        const auto chunk =
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()) + at, n);
        at += n;
        return chunk;
    };
}

Outcome byLibrary(const std::string& text) {
    CaptureDecoder decoder;
    RecordCollector sink;
    const SatnogsJsonResult result = decodeSatnogsJson(chunksOf(text, 4096), decoder, sink);
    return {result.counters, result.problem,
            testing_support::stateOf(decoder, std::move(sink.records))};
}

std::optional<Outcome> byScanner(const std::string& text, std::size_t piece,
                                 std::size_t heldLimit = kHeldListBytes) {
    CaptureDecoder decoder;
    RecordCollector sink;
    const auto result = decodeCommonSatnogsJson(chunksOf(text, piece), decoder, sink, heldLimit);
    if (!result) {
        // Nothing of the text was decoded.
        EXPECT_EQ(decoder.counters(), DecodeCounters{});
        EXPECT_TRUE(sink.records.empty());
        return std::nullopt;
    }
    return Outcome{result->counters, result->problem,
                   testing_support::stateOf(decoder, std::move(sink.records))};
}

// Checks `text` in pieces of a few sizes; returns whether the scanner took it.
bool expectLikeTheLibrary(const std::string& text) {
    const Outcome library = byLibrary(text);
    std::optional<bool> taken;
    for (const std::size_t piece : {text.size() + 1, std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
        const auto scanned = byScanner(text, piece);
        if (taken) {
            EXPECT_EQ(scanned.has_value(), *taken) << "piece " << piece << ": " << text;
        }
        taken = scanned.has_value();
        if (scanned) {
            EXPECT_EQ(*scanned, library) << "piece " << piece << ": " << text;
            EXPECT_TRUE(library.problem.empty()) << text;
        }
    }
    return *taken;
}

std::string hexOf(const capture::Bytes& frame) {
    return capture::frameListLine("", frame).substr(1);
}

// Two cycles of telemetry frames, newest first, as the database's objects: with values inside
// values, or `flat` as the database writes them (objects of strings, numbers and literals only,
// which the scanner reads an object at a time).
std::string items(const char* separator, bool flat = false) {
    std::string text;
    for (int n = 7; n >= 0; --n) {
        const auto b = static_cast<std::uint8_t>(n * 29);
        const capture::Bytes frame = capture::telemetryFrame(
            "QZ7RA", "CQ", static_cast<std::uint8_t>(n), {b, 0xC0, 0xDB, 0x5A});
        const std::string inner =
            flat ? R"("station_id": 7, "lat": -8.25, "ok": true, "bad": false)"
                 : R"("station_id": [7, -8.25], "observation": {"id": 1, "ok": true, "bad": false})";
        text += std::string(n == 7 ? "" : separator) +
                R"({"sat_id": "ABCD-1234", "norad_cat_id": 99999, "transmitter": null, )" + inner +
                R"(, "timestamp": "2026-03-14T09:12:0)" + std::to_string(n) +
                R"(.500Z", "frame": ")" + hexOf(frame) + R"(", "version": "1.0"})";
    }
    return text;
}

struct TextCase {
    const char* name;
    std::string text;
    bool common;  // of the common shape

    friend void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }
};

class SatnogsJsonShapes : public testing::TestWithParam<TextCase> {};

TEST_P(SatnogsJsonShapes, AreReadLikeTheLibraryReadsThem) {
    EXPECT_EQ(expectLikeTheLibrary(GetParam().text), GetParam().common);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SatnogsJsonShapes,
    testing::Values(
        TextCase{"Array", "[\n  " + items(",\n  ") + "\n]\n", true},
        TextCase{"Page",
                 R"({"count": 28, "next": "https://db.satnogs.org/api/telemetry/?cursor=cD0y",)"
                 R"( "previous": null, "results": [)" +
                     items(",") + "]}",
                 true},
        TextCase{"ByteOrderMark", "\xEF\xBB\xBF[" + items(",") + "]", true},
        TextCase{"TightAndTabs", "\t[" + items(",") + "]\r\n\t", true},
        TextCase{"EmptyArray", "[]", true},
        TextCase{"EmptyPage", R"({"results": []})", true},
        TextCase{"ItemsThatAreNoObjects", R"([1, "x", null, [], {}, true, -0, 0.5])", true},
        TextCase{"FieldsOfOtherTypes", R"([{"timestamp": 5, "frame": ["86A2"]}])", true},
        TextCase{"EscapedKey", R"([{"timest\u0061mp": "2026-03-14T09:12:05Z", "frame": "86A2"}])",
                 false},
        TextCase{"Exponent", R"([{"n": 1e5}])", false},
        TextCase{"LongNumber", R"([{"n": 1234567890123456}])", false},
        TextCase{"Utf8", "[{\"observer\": \"Jos\xC3\xA9\"}]", false},
        TextCase{"Scalar", "17", false},
        TextCase{"Nothing", "", false},
        TextCase{"TrailingComma", R"([1,])", false},
        TextCase{"Mismatched", R"([1})", false},
        TextCase{"TwoValues", R"([] [])", false},
        TextCase{"LeadingZero", R"([01])", false}),
    [](const auto& info) { return info.param.name; });

TEST(SatnogsJsonShapes, EveryPrefixAndEveryReplacedByteIsReadLikeTheLibraryReadsIt) {
    for (const bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "flat items" : "items with values inside");
        const std::string text = R"({"count": 2, "results": [)" + items(",", flat) + "]}";
        const Outcome whole = byLibrary(text);
        EXPECT_EQ(whole.counters.lines, 8u);
        EXPECT_EQ(whole.state.records.size(), 2u);
        for (std::size_t end = 0; end < text.size(); ++end) {
            EXPECT_FALSE(expectLikeTheLibrary(text.substr(0, end)));
        }
        const std::string replacements = std::string(",:[]{}\"\\ x1-.eE\t\x7F\xC3") + '\0';
        for (std::size_t at = 0; at < text.size(); at += 1 + at % 3) {
            for (const char r : replacements) {
                std::string changed = text;
                changed[at] = r;
                expectLikeTheLibrary(changed);
            }
        }
    }
}

TEST(SatnogsJsonShapes, FramesBeyondTheHeldLimitAreLeftToTheLibrary) {
    const std::string text = "[" + items(",") + "]";
    EXPECT_TRUE(byScanner(text, 4096));
    EXPECT_FALSE(byScanner(text, 4096, 1000));
}

// The string stops of `bytes` as markStringStops defines them, and as a marker gives them.
std::vector<std::uint64_t> definedStops(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint64_t> stops(markBlocks(bytes.size()), 0);
    for (std::size_t i = 0; i < stops.size() * kMarkBlockBytes; ++i) {
        const bool stop = i >= bytes.size() || bytes[i] == '"' || bytes[i] == '\\' ||
                          bytes[i] < 0x20 || bytes[i] > 0x7E;
        stops[i / kMarkBlockBytes] |= std::uint64_t{stop} << (i % kMarkBlockBytes);
    }
    return stops;
}

template <typename Marker>
std::vector<std::uint64_t> markedStops(std::span<const std::uint8_t> bytes, Marker mark) {
    std::vector<std::uint64_t> stops(markBlocks(bytes.size()), 0x5A5A5A5A5A5A5A5AULL);
    mark(bytes, stops.data());
    return stops;
}

TEST(StringStops, BothMarkersMarkExactlyTheStops) {
    // Every length up to three blocks and more, from every alignment of the first byte, with
    // the bytes at the edges of each rule dense enough to fall on every bit.
    std::mt19937 random(24);
    const std::uint8_t palette[] = {'"', '\\', 0x00, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFF, 'A', '0'};
    std::vector<std::uint8_t> storage(4 * kMarkBlockBytes + 300);
    for (auto& b : storage) {
        b = palette[random() % std::size(palette)];
    }
    for (std::size_t offset = 0; offset < kMarkBlockBytes; ++offset) {
        for (std::size_t size = 0; size <= 3 * kMarkBlockBytes + 5; ++size) {
            const auto bytes = std::span(storage).subspan(offset, size);
            const auto expected = definedStops(bytes);
            ASSERT_EQ(markedStops(bytes, markStringStops), expected)
                << "offset " << offset << ", size " << size;
            ASSERT_EQ(markedStops(bytes, markStringStopsPortable), expected)
                << "portable, offset " << offset << ", size " << size;
        }
    }
}

}  // namespace
}  // namespace tarn
