// Frame lists: the shape of a line, the start that makes a file a list, and the reader, whose
// lines must decode exactly as the KISS capture of the same time stamps and frames does.

#include "decoding/frame_list.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/record_collector.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

using capture::Bytes;
using capture::CaptureBuilder;
using capture::FrameListBuilder;
using testing_support::RecordCollector;

// Nineteen characters. With a point and 44 digits behind it a time text comes to 64 characters,
// the longest that LongestTime accepts; TimeTooLong has 65.
constexpr const char* kTime = "2026-11-30 21:04:07";

// Each case runs through both tests of FrameListLines, so one entry fixes what the general parser
// and the quick one make of the same line.
struct LineCase {
    const char* name;
    std::string line;
    // Empty: the line is not understood.
    std::string timeText;
    Bytes frame;  // the bytes after the "|"
    // Read by quickFrameListLine, the common shape, too.
    bool quick = false;

    // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of
    // the raw bytes of the struct.
    friend void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }
};

class FrameListLines : public testing::TestWithParam<LineCase> {};

TEST_P(FrameListLines, HaveTheShapeOrAreNotUnderstood) {
    const LineCase& c = GetParam();
    const auto parts = parseFrameListLine(c.line);
    // An empty time text doubles as the mark for refusal, so a case cannot expect a line to be
    // accepted with an empty time.
    if (c.timeText.empty()) {
        EXPECT_FALSE(parts) << c.line;
        return;
    }
    // An assertion and not an expectation, because the lines below dereference the optional.
    ASSERT_TRUE(parts) << c.line;
    EXPECT_EQ(parts->timeText, c.timeText);
    Bytes frame;
    // The parser hands back the digits as text. Turning them into bytes lets upper and lower case
    // cases share one form of expectation: "aBcD" and "ABCD" both give AB CD.
    appendHexBytes(parts->hexDigits, frame);
    EXPECT_EQ(frame, c.frame);
}

// The quick reader gets text that may run on past the line, and must find the line's end itself.
// The four tails stand for the end of the text, CR LF with a further line, a lone CR and a lone
// LF; the result has to be the same for all of them.
TEST_P(FrameListLines, OfTheCommonShapeAreReadAlikeWithoutTheirEndKnown) {
    const LineCase& c = GetParam();
    // The quick reader writes the frame's bytes straight into this buffer, so it is sized for the
    // longest frame before the call; the returned frameBytes tells how much of it counts.
    Bytes out(kLongestListFrame);
    for (const std::string& after : {std::string(), std::string("\r\n2026-11-30 21:04:08|86"),
                                     std::string("\r"), std::string("\n")}) {
        // The joined text is a temporary that is gone after this statement. The checks below
        // therefore cut the time text out of c.line by its byte count.
        const auto quick = quickFrameListLine(c.line + after, out.data());
        // A line can be valid and still be declined here: "30.11.2026 21:04:07|86A2" and lines
        // with blanks around the separator parse by the general rules but have quick false. Lines
        // that the general parser refuses must be declined too.
        ASSERT_EQ(quick.has_value(), c.quick) << c.line;
        if (!quick) {
            continue;
        }
        // What the general rules give the line.
        const auto parts = parseFrameListLine(c.line);
        ASSERT_TRUE(parts);
        // The length leaves out the line end and what follows. For "2026-11-30 21:04:07|86A2" it
        // is 19 + 1 + 4 = 24 with each of the four tails.
        EXPECT_EQ(quick->length, c.line.size());
        EXPECT_EQ(c.line.substr(0, quick->timeBytes), parts->timeText);
        EXPECT_EQ(quick->key, listTimeKey(parts->timeText));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(quick->frameBytes)),
                  c.frame);
    }
}

// A 7 is both a decimal and a hex digit, so the same helper fills fractions of a second and
// frames.
std::string digits(std::size_t count) {
    return std::string(count, '7');
}

// These vary the time and the separator and keep the frame short. TooManySpaces has 9 blanks
// before the bar and 8 after it, 17 together, and is refused, while one on each side is accepted.
// A comma can separate time and frame, but "07,5|86A2" is refused: it is neither a fraction nor a
// comma followed by pure hex digits.
INSTANTIATE_TEST_SUITE_P(
    Times, FrameListLines,
    testing::Values(
        LineCase{"SpaceBeforeTheTime", "2026-11-30 21:04:07|86A2", kTime, {0x86, 0xA2}, true},
        LineCase{"T", "2026-11-30T21:04:07|86A2", "2026-11-30T21:04:07", {0x86, 0xA2}, true},
        LineCase{"Z", "2026-11-30T21:04:07Z|86A2", "2026-11-30T21:04:07Z", {0x86, 0xA2}, true},
        LineCase{
            "Fraction", "2026-11-30 21:04:07.250|86A2", "2026-11-30 21:04:07.250", {0x86, 0xA2}, true},
        LineCase{"FractionAndZ",
                 "2026-11-30T21:04:07.123456Z|86A2",
                 "2026-11-30T21:04:07.123456Z",
                 {0x86, 0xA2}, true},
        LineCase{"UtcOffset",
                 "2026-11-30 21:04:07+00:00|86A2",
                 "2026-11-30 21:04:07+00:00",
                 {0x86, 0xA2}, true},
        LineCase{"FractionAndUtcOffset",
                 "2026-11-30T21:04:07.5+00:00|86A2",
                 "2026-11-30T21:04:07.5+00:00",
                 {0x86, 0xA2}, true},
        LineCase{"DayFirst", "30.11.2026 21:04:07|86A2", "30.11.2026 21:04:07", {0x86, 0xA2}},
        LineCase{"Slashes", "2026/11/30 21:04:07|86A2", "2026/11/30 21:04:07", {0x86, 0xA2}},
        LineCase{"LongestTime",
                 "2026-11-30 21:04:07." + digits(44) + "|86",
                 "2026-11-30 21:04:07." + digits(44),
                 {0x86}, true},
        LineCase{"TimeTooLong", "2026-11-30 21:04:07." + digits(45) + "|86", "", {}},
        LineCase{"OtherOffset", "2026-11-30 21:04:07+02:00|86A2", "", {}},
        LineCase{"NegativeZeroOffset", "2026-11-30 21:04:07-00:00|86A2", "", {}},
        LineCase{"EmptyFraction", "2026-11-30 21:04:07.|86A2", "", {}},
        LineCase{"CommaFraction", "2026-11-30 21:04:07,5|86A2", "", {}},
        LineCase{"ZThenFraction", "2026-11-30 21:04:07Z.5|86A2", "", {}},
        LineCase{"SomethingAfterZ", "2026-11-30 21:04:07Zx|86A2", "", {}},
        LineCase{"UtcWord", "2026-11-30 21:04:07 UTC|86A2", "", {}},
        LineCase{"NoSeconds", "2026-11-30 21:04|86A2", "", {}},
        LineCase{"TwoSpaces", "2026-11-30  21:04:07|86A2", "", {}},
        LineCase{"MixedDateSeparators", "2026-11/30 21:04:07|86A2", "", {}},
        LineCase{"SpaceBeforeTheBar", "2026-11-30 21:04:07 |86A2", kTime, {0x86, 0xA2}},
        LineCase{"SpacesAroundTheBar", "2026-11-30 21:04:07 | 86A2", kTime, {0x86, 0xA2}},
        LineCase{"TabsAroundTheBar", "2026-11-30 21:04:07\t|\t86A2", kTime, {0x86, 0xA2}},
        LineCase{"TooManySpaces",
                 "2026-11-30 21:04:07" + std::string(9, ' ') + "|" + std::string(8, ' ') + "86A2",
                 "",
                 {}},
        LineCase{"Comma", "2026-11-30 21:04:07,86A2", kTime, {0x86, 0xA2}, true},
        LineCase{"OlderCommaExport",
                 "2026-11-30 21:00:05.123+00:00,86A2",
                 "2026-11-30 21:00:05.123+00:00",
                 {0x86, 0xA2}, true},
        LineCase{"CommaWithSpaces", "2026-11-30 21:04:07 , 86A2", kTime, {0x86, 0xA2}},
        LineCase{"CommaHeader", "timestamp,frame", "", {}},
        LineCase{"BarBeforeComma", "2026-11-30 21:04:07,5|86A2", "", {}},
        LineCase{"NoTime", "|86A2", "", {}},
        LineCase{"LeadingSpace", " 2026-11-30 21:04:07|86A2", "", {}},
        LineCase{"Header", "timestamp|frame", "", {}}),
    [](const auto& info) { return info.param.name; });

// These keep the time fixed and vary what follows it. C0DB must come out as the two bytes C0 DB,
// since KISS escapes have no meaning in a list. NulByte passes its length, 19 + 1 + 5 = 25,
// because a string built from the bare literal would end at the NUL and leave a valid line with
// the frame 86.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameListLines,
    testing::Values(
        LineCase{"UpperCase", "2026-11-30 21:04:07|86A240FF", kTime, {0x86, 0xA2, 0x40, 0xFF}, true},
        LineCase{"LowerCase", "2026-11-30 21:04:07|86a240ff", kTime, {0x86, 0xA2, 0x40, 0xFF}, true},
        LineCase{"MixedCase", "2026-11-30 21:04:07|aBcD", kTime, {0xAB, 0xCD}, true},
        LineCase{"OneByte", "2026-11-30 21:04:07|00", kTime, {0x00}, true},
        LineCase{"FendAndFescAsDigits", "2026-11-30 21:04:07|C0DB", kTime, {0xC0, 0xDB}, true},
        LineCase{"OddDigits", "2026-11-30 21:04:07|86A", "", {}},
        LineCase{"OneDigit", "2026-11-30 21:04:07|8", "", {}},
        LineCase{"NoDigits", "2026-11-30 21:04:07|", "", {}},
        LineCase{"NoBar", "2026-11-30 21:04:07 86A2", "", {}},
        LineCase{"HexOnly", "86A240404040E0", "", {}},
        LineCase{"SpaceBetweenDigits", "2026-11-30 21:04:07|86 A2", "", {}},
        LineCase{"TrailingSpace", "2026-11-30 21:04:07|86A2 ", "", {}},
        LineCase{"TrailingTab", "2026-11-30 21:04:07|86A2\t", "", {}},
        LineCase{"NotAHexDigit", "2026-11-30 21:04:07|86G2", "", {}},
        LineCase{"HexPrefix", "2026-11-30 21:04:07|0x86A2", "", {}},
        LineCase{"SecondBar", "2026-11-30 21:04:07|86A2|00", "", {}},
        LineCase{"NulByte", std::string("2026-11-30 21:04:07|86\0A2", 25), "", {}}),
    [](const auto& info) { return info.param.name; });

TEST(FrameListLine, TheLongestFrameHasTheShapeAndOneByteMoreHasNot) {
    const std::string time = kTime;
    // kLongestListFrame counts the command byte, which a line does not write out, so one byte less
    // is spelled in digits, two for each byte.
    const std::size_t longest = 2 * (kLongestListFrame - 1);
    const auto atLimit = parseFrameListLine(time + "|" + digits(longest));
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->hexDigits.size(), longest);
    // Two digits more and not one, so that the count stays even and the length alone is the reason
    // for the refusal.
    EXPECT_FALSE(parseFrameListLine(time + "|" + digits(longest + 2)));
    // The longest line of the shape is what the reader keeps of a line.
    EXPECT_EQ(std::string(kLongestListTime, 'x').size() + kLongestListPadding + 1 + longest,
              kLongestListLine);
}

TEST(FrameListLine, BlankLines) {
    // Blank means empty or made of spaces and tabs.
    for (const char* blank : {"", " ", "\t", " \t  "}) {
        EXPECT_TRUE(isBlankLine(blank)) << '"' << blank << '"';
    }
    // A vertical tab counts as white space for isspace, and A0 is the no-break space of Latin-1.
    // Neither makes a line blank here, so replacing the check by a library call could change which
    // lines are counted.
    for (const char* line : {"x", " x", "\v", "\xA0"}) {
        EXPECT_FALSE(isBlankLine(line)) << '"' << line << '"';
    }
}

struct StartCase {
    const char* name;
    std::string start;
    // False when `start` is the first part of a longer file, so its last line may be cut anywhere.
    bool wholeFile;
    bool list;

    friend void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }
};

class FrameListStart : public testing::TestWithParam<StartCase> {};

TEST_P(FrameListStart, TellsAListFromACapture) {
    const StartCase& c = GetParam();
    // The conversion from char keeps the bit pattern, so a FEND written as \xC0 arrives as C0 even
    // where char is signed.
    const Bytes bytes(c.start.begin(), c.start.end());
    EXPECT_EQ(looksLikeFrameList(bytes, c.wholeFile), c.list);
}

// Has no line end; the cases add their own, or leave it off to stand for a cut line or for the end
// of a file.
const std::string kLine = std::string(kTime) + "|86A2";

// `lines` lines of a header, before the first frame line.
std::string header(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        // Each of these is a non-blank line that is not of the shape, so header(n) puts the next
        // line at non-blank place n + 1.
        text += "# header line " + std::to_string(i) + "\n";
    }
    return text;
}

// Blank lines do not use up the search: the line after header(20) is the 21st non-blank one and
// still found, the one after header(21) is not. A FEND makes the start a capture even behind a
// good line. Five digits are refused in a complete line, but accepted in a cut one, where the
// missing digit may lie beyond the cut.
INSTANTIATE_TEST_SUITE_P(
    Starts, FrameListStart,
    testing::Values(
        StartCase{"OneLine", kLine + "\n", true, true}, StartCase{"NoLineEnd", kLine, true, true},
        StartCase{"HeaderFirst", "timestamp|frame\r\n" + kLine + "\r\n", true, true},
        StartCase{"CrLineEnds", "header\r" + kLine + "\r", true, true},
        StartCase{"FifthNonBlankLine", "a\nb\n\n  \nc\r\n\r\nd\n" + kLine + "\n", true, true},
        StartCase{"TwentyFirstNonBlankLine", header(20) + kLine + "\n", true, true},
        StartCase{"TwentySecondNonBlankLine", header(21) + kLine + "\n", true, false},
        StartCase{"ByteOrderMark", "\xEF\xBB\xBF" + kLine + "\n", true, true},
        StartCase{"FendAfterTheLines", kLine + "\n\xC0\x41\xC0", false, false},
        StartCase{"FendBeforeTheLines", "\xC0" + kLine + "\n", true, false},
        StartCase{"NoLineOfTheShape", "hello\nworld\n", true, false},
        StartCase{"OddDigitsOnly", kLine + "A\n", true, false}, StartCase{"Empty", "", true, false},
        StartCase{"BlankOnly", "\n \r\n\t\n", true, false},
        // A first line longer than what is looked at: judged by what there is of it.
        StartCase{"CutLineOfTheShape", kLine + "A", false, true},
        StartCase{"CutRightAfterTheBar", std::string(kTime) + "|", false, true},
        StartCase{"CutLineThatIsNoList", kLine + "x", false, false},
        StartCase{"CutInTheTime", "2026-11-30 21:0", false, false},
        StartCase{"CutAfterFourOtherLines", "a\nb\nc\nd\n" + kLine + "A", false, true}),
    [](const auto& info) { return info.param.name; });

// The decoder's state after `decode` has run on a fresh decoder.
struct DecoderState {
    DecodeCounters counters;
    std::string rxTimeText;
    std::vector<TlmRecord> records;

    // Compares counters, last time text and records together, so a difference in any one of them
    // fails a comparison of two states.
    bool operator==(const DecoderState&) const = default;
};

template <typename Decode>
DecoderState stateAfter(Decode decode) {
    // Decoder and sink are new for each call, so two states can be compared without traces of an
    // earlier run. `decode` must also finish its input, since the state is copied out as soon as
    // it returns.
    CaptureDecoder decoder;
    RecordCollector sink;
    decode(decoder, sink);
    DecoderState state{decoder.counters(), decoder.rxTimeText(), sink.records};
    // A list's bytes reach the decoder as frames; only the frames are compared.
    state.counters.bytes = 0;
    return state;
}

// The decoder's counters sit inside `state`; `counters` are the reader's own, of lines decoded and
// lines not understood.
struct ReadList {
    DecoderState state;
    FrameListCounters counters;
};

// `list` fed to a reader in chunks of `chunk` bytes (0: in one piece).
ReadList readList(const std::string& list, std::size_t chunk = 0) {
    ReadList read;
    // The lambda fills read.counters through its reference while stateAfter runs; read.state is
    // assigned once stateAfter has returned.
    read.state = stateAfter([&](CaptureDecoder& decoder, RecordSink& sink) {
        FrameListReader reader;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(list.data());
        // At least 1, so that an empty list does not give a step of zero. The loop then makes no
        // pass, and the reader sees just the call of end.
        const std::size_t step = chunk == 0 ? std::max<std::size_t>(list.size(), 1) : chunk;
        for (std::size_t i = 0; i < list.size(); i += step) {
            // The last piece may be shorter: 5 bytes in chunks of 2 are fed as 2, 2 and 1.
            reader.feed(std::span(bytes + i, std::min(step, list.size() - i)), decoder, sink);
        }
        // A last line without a line end is complete only now, so the counters must be read after
        // this call, or NoLastLineEnd would come out one line short.
        reader.end(decoder, sink);
        read.counters = reader.counters();
    });
    return read;
}

// A line the reader must decode: its time text and its frame, command byte first.
struct Decoded {
    std::string timeText;
    Bytes frame;
};

// What a KISS capture holding the time stamp and the frame of each line gives.
DecoderState asCapture(const std::vector<Decoded>& lines) {
    CaptureBuilder capture;
    for (const Decoded& line : lines) {
        // The time stamp goes in front of the frame it belongs to. The other order would date each
        // frame with the time of the line before.
        capture.frame(capture::textTimeStampFrame(line.timeText)).frame(line.frame);
    }
    return stateAfter([&](CaptureDecoder& decoder, RecordSink& sink) {
        decoder.beginFile();
        decoder.feed(capture.bytes(), sink);
        decoder.endFile(sink);
    });
}

struct ReaderCase {
    const char* name;
    std::string list;
    std::vector<Decoded> lines;
    // Blank lines are left out of this number, as they are out of `lines`.
    std::uint64_t notUnderstood;

    friend void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }
};

class FrameListReading : public testing::TestWithParam<ReaderCase> {};

TEST_P(FrameListReading, DecodesEachLineAsATimeStampAndAFrame) {
    const ReaderCase& c = GetParam();
    // Computed once, because the way a list is cut into chunks must not show in the result.
    const DecoderState expected = asCapture(c.lines);
    const FrameListCounters counters{c.lines.size(), c.notUnderstood};
    // Whole, and in chunks that cut line ends, the byte order mark and digits anywhere.
    for (const std::size_t chunk : {0, 1, 2, 3, 4, 7}) {
        SCOPED_TRACE(chunk);
        const ReadList read = readList(c.list, chunk);
        EXPECT_EQ(read.counters, counters);
        EXPECT_EQ(read.state, expected);
    }
}

// The leading 00 is the command byte. The list leaves it out and the reader supplies it: the
// digits AB become the frame 00 AB.
const Bytes kAb{0x00, 0xAB};
const Bytes kCd{0x00, 0xCD};
const Decoded kFirst{kTime, kAb};
const Decoded kSecond{"2026-11-30T21:04:27Z", kCd};
const std::string kFirstLine = std::string(kTime) + "|AB";
// Differs from the first line in the T, the Z and the lower case digits, so a list of both mixes
// two forms.
const std::string kSecondLine = "2026-11-30T21:04:27Z|cd";

// LF CR and CR CR are two line ends with an empty line between them, which is not counted, so they
// give the same as a single one. A byte order mark is dropped only as the first three bytes of the
// list; half a mark, or a whole one further on, stays part of its line, which is then not
// understood.
INSTANTIATE_TEST_SUITE_P(
    Lists, FrameListReading,
    testing::Values(
        ReaderCase{"Lf", kFirstLine + "\n" + kSecondLine + "\n", {kFirst, kSecond}, 0},
        ReaderCase{"CrLf", kFirstLine + "\r\n" + kSecondLine + "\r\n", {kFirst, kSecond}, 0},
        ReaderCase{"Cr", kFirstLine + "\r" + kSecondLine + "\r", {kFirst, kSecond}, 0},
        ReaderCase{"LfCrIsTwoLineEnds", kFirstLine + "\n\r" + kSecondLine, {kFirst, kSecond}, 0},
        ReaderCase{"CrCrIsTwoLineEnds", kFirstLine + "\r\r" + kSecondLine, {kFirst, kSecond}, 0},
        ReaderCase{"NoLastLineEnd", kFirstLine + "\n" + kSecondLine, {kFirst, kSecond}, 0},
        ReaderCase{"BlankLinesAreNotCounted",
                   "\n\n" + kFirstLine + "\r\n  \r\n\t\n\n" + kSecondLine + "\n\n \n",
                   {kFirst, kSecond},
                   0},
        ReaderCase{"HeaderLine", "timestamp|frame\r\n" + kFirstLine + "\r\n", {kFirst}, 1},
        ReaderCase{"ByteOrderMark", "\xEF\xBB\xBF" + kFirstLine + "\n", {kFirst}, 0},
        ReaderCase{"ByteOrderMarkAloneIsBlank", "\xEF\xBB\xBF\n" + kFirstLine, {kFirst}, 0},
        ReaderCase{"ByteOrderMarkOnlyAtTheStart",
                   kFirstLine + "\n\xEF\xBB\xBF" + kSecondLine + "\n",
                   {kFirst},
                   1},
        ReaderCase{"HalfAByteOrderMark", "\xEF\xBB" + kFirstLine + "\n", {}, 1},
        ReaderCase{"HalfAByteOrderMarkAtTheEnd", "\xEF\xBB", {}, 1},
        ReaderCase{"OddDigitsAndOtherCharacters",
                   kFirstLine + "C\n" + kFirstLine + "x\n" + kSecondLine + "\n" + "21:04:07|AB\n",
                   {kSecond},
                   3},
        ReaderCase{"Empty", "", {}, 0},
        // The time text is kept whole, as a time-stamp frame's text is.
        ReaderCase{"TimeWithFractionAndOffset",
                   "2026-11-30 21:04:07.250+00:00|AB\n",
                   {{"2026-11-30 21:04:07.250+00:00", kAb}},
                   0}),
    [](const auto& info) { return info.param.name; });

TEST(FrameListReading, ACycleOfTheListGivesTheRecordOfItsCapture) {
    const SubframeGroups groups{
        {{200, 50, 150, 30}, {90, 95, 100, 120}, {15, 180, 3, 0x52}, {0x44, 0, 0, 0}}};
    FrameListBuilder list("\r\n");
    // The header adds the one line not understood, and the cycle adds four frame lines, all with
    // the same time.
    list.text("timestamp|frame").cycle(kTime, "QZ7RA", "CQ", groups);
    CaptureBuilder capture;
    for (int s = 0; s < 4; ++s) {
        // The time is repeated before each of the four subframes, as each list line carries its
        // own; a single time stamp would give the decoder other counts.
        capture.frame(capture::textTimeStampFrame(kTime))
            .subframe("QZ7RA", "CQ", s, groups[static_cast<std::size_t>(s)]);
    }
    const ReadList read = readList(list.list());
    EXPECT_EQ(read.counters, (FrameListCounters{4, 1}));
    ASSERT_EQ(read.state.records.size(), 1u);
    EXPECT_EQ(read.state.records[0].rxTime, kTime);
    // Both call signs are padded with blanks to six characters, which is why CQ is followed by
    // four.
    EXPECT_EQ(read.state.records[0].path, "QZ7RA  -> CQ    ");
    EXPECT_EQ(read.state, stateAfter([&](CaptureDecoder& decoder, RecordSink& sink) {
                  decoder.beginFile();
                  decoder.feed(capture.bytes(), sink);
                  decoder.endFile(sink);
              }));
}

TEST(FrameListReading, ALineLongerThanAnyOfTheShapeIsSkippedWithoutBeingKept) {
    // Ten megabytes of digits: the shape apart from its length, and a line of junk as long.
    const std::string huge = std::string(kTime) + "|" + std::string(10'000'000, 'A');
    const std::string junk(10'000'000, 'x');
    // Blank at any length: it must not be counted, so the two lines not understood are `huge` and
    // `junk`.
    const std::string blank(10'000'000, ' ');
    const std::string list =
        kFirstLine + "\n" + huge + "\r\n" + junk + "\n" + blank + "\n" + kSecondLine + "\n";
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{65536}, std::size_t{4093}}) {
        SCOPED_TRACE(chunk);
        const ReadList read = readList(list, chunk);
        EXPECT_EQ(read.counters, (FrameListCounters{2, 2}));
        EXPECT_EQ(read.state, asCapture({kFirst, kSecond}));
    }
}

TEST(FrameListReading, TheLongestFrameIsDecodedWhole) {
    Bytes frame(kLongestListFrame, 0x41);
    // The line does not hold this byte and the reader puts 00 in its place, so the frame must
    // begin with 00 for the comparison with the capture to hold.
    frame[0] = 0x00;
    const std::string line = capture::frameListLine(kTime, frame);
    const ReadList read = readList(line + "\n");
    EXPECT_EQ(read.counters, (FrameListCounters{1, 0}));
    // A frame of this length is one the decoder counts as long, so the list must reach that count
    // just as a capture does.
    EXPECT_EQ(read.state.counters.longFrames, 1u);
    EXPECT_EQ(read.state, asCapture({{kTime, frame}}));
}

}  // namespace
}  // namespace tarn
