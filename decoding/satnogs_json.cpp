#include "decoding/satnogs_json.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <optional>
#include <nlohmann/json.hpp>
#include <vector>

#include "decoding/json_marks.h"

namespace tarn {

namespace {

// The bytes of the chunks in turn, for the JSON library's iterator input.
class ChunkSource {
public:
    explicit ChunkSource(const std::function<std::span<const std::uint8_t>()>& nextChunk)
        : nextChunk_(nextChunk) {}

    // False at the end of the bytes; fetches the next chunk when this one is used up.
    bool more() {
        while (next_ == last_ && !ended_) {
            const auto chunk = nextChunk_();
            ended_ = chunk.empty();
            next_ = reinterpret_cast<const char*>(chunk.data());
            last_ = next_ + chunk.size();
        }
        return next_ != last_;
    }
    char current() const { return *next_; }
    void advance() { ++next_; }

private:
    const std::function<std::span<const std::uint8_t>()>& nextChunk_;
    const char* next_ = nullptr;
    const char* last_ = nullptr;
    bool ended_ = false;
};

// An input iterator over a ChunkSource; it equals the end iterator when the bytes are used up.
class ChunkIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    ChunkIterator() = default;
    explicit ChunkIterator(ChunkSource* source) : source_(source) {}

    char operator*() const { return source_->current(); }
    ChunkIterator& operator++() {
        source_->advance();
        return *this;
    }
    ChunkIterator operator++(int) {
        ChunkIterator before = *this;
        source_->advance();
        return before;
    }
    // Only ever compared with the end iterator, which has no source.
    bool operator==(const ChunkIterator& other) const {
        const bool atEnd = source_ == nullptr || !source_->more();
        const bool otherAtEnd = other.source_ == nullptr || !other.source_->more();
        return atEnd == otherAtEnd;
    }

private:
    ChunkSource* source_ = nullptr;
};

using Json = nlohmann::json;

// Finds the items (the objects of the top array, or of a page's "results") and hands each
// one's time and frame to the reader.
class ItemHandler final : public nlohmann::json_sax<Json> {
public:
    ItemHandler(FrameListReader& reader, CaptureDecoder& decoder, RecordSink& sink)
        : reader_(reader), decoder_(decoder), sink_(sink) {}

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool string(string_t& value) override { return string(std::string_view(value)); }
    // The same for a string read without the library; the strings kept are copied into
    // storage that each item reuses.
    bool string(std::string_view value) {
        if (inItem()) {
            if (field_ == Field::Timestamp) {
                timestamp_.assign(value);
                haveTimestamp_ = true;
            } else if (field_ == Field::Frame) {
                frame_.assign(value);
                haveFrame_ = true;
            }
            field_ = Field::Other;
            return true;
        }
        return scalar();
    }
    bool start_object(std::size_t) override {
        if (atItems()) {
            haveTimestamp_ = haveFrame_ = false;
            field_ = Field::Other;
        } else if (inItem()) {
            field_ = Field::Other;
        }
        open_.push_back('{');
        return true;
    }
    bool key(string_t& name) override { return key(std::string_view(name)); }
    bool key(std::string_view name) {
        if (open_.size() == 1) {
            topKey_ = name;
        } else if (inItem()) {
            using namespace std::string_view_literals;
            field_ = name == "timestamp"sv ? Field::Timestamp
                     : name == "frame"sv   ? Field::Frame
                                           : Field::Other;
        }
        return true;
    }
    bool end_object() override {
        open_.pop_back();
        if (atItems()) {
            item(haveTimestamp_ ? std::optional<std::string_view>(timestamp_) : std::nullopt,
                 haveFrame_ ? std::optional<std::string_view>(frame_) : std::nullopt);
        }
        return true;
    }
    // One item of the array, whose events came whole: its time and frame where it had them.
    void item(std::optional<std::string_view> timestamp, std::optional<std::string_view> frame) {
        if (timestamp && frame) {
            reader_.takeItem(*timestamp, *frame, decoder_, sink_);
        } else {
            reader_.skipItem();
        }
    }
    bool start_array(std::size_t) override {
        if (atItems()) {
            reader_.skipItem();
        } else if (inItem()) {
            field_ = Field::Other;
        }
        open_.push_back('[');
        // The items: the top array, or the array of a page's "results".
        if (itemsDepth_ == 0 &&
            (open_.size() == 1 || (open_.size() == 2 && open_[0] == '{' && topKey_ == "results"))) {
            itemsDepth_ = open_.size();
        }
        return true;
    }
    bool end_array() override {
        if (open_.size() == itemsDepth_) {
            itemsDepth_ = 0;
        }
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error) override {
        problem_ = "no JSON of the SatNOGS database from byte " + std::to_string(position) +
                   " on: " + error.what();
        return false;
    }

    const std::string& problem() const { return problem_; }

    // The next value is an element of the items array.
    bool atItems() const { return itemsDepth_ != 0 && open_.size() == itemsDepth_; }

private:
    enum class Field { Other, Timestamp, Frame };

    // The next value is a field of an item.
    bool inItem() const {
        return itemsDepth_ != 0 && open_.size() == itemsDepth_ + 1 && open_.back() == '{';
    }
    bool scalar() {
        if (atItems()) {
            reader_.skipItem();
        } else if (inItem()) {
            field_ = Field::Other;
        }
        return true;
    }

    FrameListReader& reader_;
    CaptureDecoder& decoder_;
    RecordSink& sink_;
    std::vector<char> open_;  // the containers open, outermost first
    std::size_t itemsDepth_ = 0;
    std::string topKey_;
    Field field_ = Field::Other;
    std::string timestamp_;
    std::string frame_;
    bool haveTimestamp_ = false;
    bool haveFrame_ = false;
    std::string problem_;
};

// The JSON of the common shape, read without the library: whitespace, objects, arrays, strings
// of printable ASCII (0x20 to 0x7E) without escapes, numbers without exponent of at most
// kMostNumberDigits digits, true, false and null; one object or array in all, after an optional
// UTF-8 byte order mark. Its events go to the same handler as the library's would. It stops at
// the first byte of any other shape (`leave()`): such a text is read again by the library.
// Where each string of an item ends is found in the chunk's string stops (decoding/json_marks.h),
// marked before the chunk is read.
class CommonShapeScanner {
public:
    explicit CommonShapeScanner(ItemHandler& handler) : handler_(handler) {}

    // False once the text left the shape.
    bool feed(std::span<const std::uint8_t> chunk) {
        const auto* next = chunk.data();
        const auto* const last = next + chunk.size();
        // The chunk's string stops, and a last word of stops past its end.
        chunkStart_ = next;
        stops_.resize(markBlocks(chunk.size()) + 1);
        markStringStops(chunk, stops_.data());
        stops_.back() = ~std::uint64_t{0};
        while (!other_ && next < last) {
            if (token_ == Token::None && state_ != State::Start) {
                while (next < last && isSpace(*next)) {
                    ++next;
                }
                if (next == last) {
                    break;
                }
            }
            next = step(next, last);
        }
        return !other_;
    }
    // True when the text read whole had the shape.
    bool end() {
        if (!other_ && token_ == Token::Number) {
            endNumber();
        }
        return !other_ && token_ == Token::None && state_ == State::AfterTop;
    }

private:
    static constexpr std::size_t kMostNumberDigits = 15;
    // The most fields of an item read at once; an item of more is read byte by byte.
    static constexpr std::size_t kMostFlatFields = 16;

    enum class State { Start, Value, FirstValue, AfterValue, Key, FirstKey, Colon, AfterTop };
    enum class Token { None, Mark, String, Number, Literal };

    static bool isSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

    static bool plainBytes(const std::uint8_t* from, const std::uint8_t* to) {
        return std::none_of(from, to,
                            [](std::uint8_t c) { return c != '"' && stopsPlainString(c); });
    }

    const std::uint8_t* step(const std::uint8_t* next, const std::uint8_t* last) {
        switch (token_) {
            case Token::String:
                return stringBytes(next, last);
            case Token::Number:
                return numberBytes(next, last);
            case Token::Literal:
                return literalBytes(next, last);
            default:
                break;
        }
        if (state_ == State::Start) {
            return start(next, last);
        }
        const std::uint8_t c = *next;
        if (isSpace(c)) {
            return next + 1;
        }
        switch (state_) {
            case State::Value:
            case State::FirstValue:
                if (state_ == State::FirstValue && c == ']') {
                    close('[');
                    return next + 1;
                }
                if (c == '{' && handler_.atItems()) {
                    const auto* after = flatItem(next, last);
                    if (after != nullptr || other_) {
                        return after;
                    }
                }
                return value(next);
            case State::Key:
            case State::FirstKey:
                if (state_ == State::FirstKey && c == '}') {
                    close('{');
                    return next + 1;
                }
                if (c != '"') {
                    return leave();
                }
                isKey_ = true;
                token_ = Token::String;
                text_.clear();
                return next + 1;
            case State::Colon:
                if (c != ':') {
                    return leave();
                }
                state_ = State::Value;
                return next + 1;
            case State::AfterValue:
                if (c == ',') {
                    state_ = open_.back() == '[' ? State::Value : State::Key;
                    return next + 1;
                }
                if ((c == ']' && open_.back() == '[') || (c == '}' && open_.back() == '{')) {
                    close(open_.back());
                    return next + 1;
                }
                return leave();
            default:  // after the top value, only white space
                return leave();
        }
    }

    const std::uint8_t* leave() {
        other_ = true;
        return nullptr;
    }

    // A piece of the text, with nothing to set when made.
    struct Text {
        const char* data;
        std::size_t size;

        Text& operator=(std::string_view view) {
            data = view.data();
            size = view.size();
            return *this;
        }
        std::string_view view() const { return {data, size}; }
    };

    // An item of the array as the database writes it, read at once: an object of keys and
    // strings, numbers, true, false and null, no deeper value, wholly within [next, last).
    // Gives its events and returns what follows it, or returns nothing, having given none,
    // for an object of any other kind (or one cut off by the chunk's end), which is then read
    // byte by byte. It takes no object that the bytewise reading would not.
    const std::uint8_t* flatItem(const std::uint8_t* next, const std::uint8_t* last) {
        // Left unset until read: an item is read in less time than its fields would take to
        // be cleared.
        struct Field {
            Text key;
            Token kind;  // String, Number or Literal
            Text text;
        };
        std::array<Field, kMostFlatFields> fields;
        std::size_t count = 0;
        const auto* p = skipSpaces(next + 1, last);
        if (p < last && *p == '}') {
            return giveItem(fields, 0, p + 1);
        }
        while (count < fields.size()) {
            Field& field = fields[count++];
            if (p == last || *p != '"' || !(p = quoted(p + 1, last, field.key))) {
                return nullptr;
            }
            p = skipSpaces(p, last);
            if (p == last || *p != ':') {
                return nullptr;
            }
            p = skipSpaces(p + 1, last);
            if (p == last) {
                return nullptr;
            }
            if (*p == '"') {
                field.kind = Token::String;
                p = quoted(p + 1, last, field.text);
            } else if (*p == '-' || isDigit(*p)) {
                field.kind = Token::Number;
                p = plainNumber(p, last);
            } else {
                field.kind = Token::Literal;
                p = literal(p, last, field.text);
            }
            if (p == nullptr) {
                return nullptr;
            }
            p = skipSpaces(p, last);
            if (p == last) {
                return nullptr;
            }
            if (*p == '}') {
                return giveItem(fields, count, p + 1);
            }
            if (*p != ',') {
                return nullptr;
            }
            p = skipSpaces(p + 1, last);
        }
        return nullptr;
    }

    // What the handler makes of the object's events: its last "timestamp" and "frame" that
    // are strings.
    template <typename Fields>
    const std::uint8_t* giveItem(const Fields& fields, std::size_t count,
                                 const std::uint8_t* after) {
        using namespace std::string_view_literals;
        std::optional<std::string_view> timestamp;
        std::optional<std::string_view> frame;
        for (std::size_t i = 0; i < count; ++i) {
            if (fields[i].kind == Token::String) {
                if (fields[i].key.view() == "timestamp"sv) {
                    timestamp = fields[i].text.view();
                } else if (fields[i].key.view() == "frame"sv) {
                    frame = fields[i].text.view();
                }
            }
        }
        handler_.item(timestamp, frame);
        valueDone();
        return after;
    }

    static const std::uint8_t* skipSpaces(const std::uint8_t* p, const std::uint8_t* last) {
        while (p < last && isSpace(*p)) {
            ++p;
        }
        return p;
    }

    // The string after its opening quote, and what follows its closing one; nothing for a
    // string that is not plain or not closed before `last`. Its end is the first stop after
    // it, found in the chunk's marks.
    const std::uint8_t* quoted(const std::uint8_t* p, const std::uint8_t* last, Text& text) const {
        const auto from = static_cast<std::size_t>(p - chunkStart_);
        std::size_t block = from / kMarkBlockBytes;
        std::uint64_t bits = stops_[block] >> (from % kMarkBlockBytes);
        std::size_t at = from;
        while (bits == 0) {
            bits = stops_[++block];
            at = block * kMarkBlockBytes;
        }
        const auto* const stop =
            chunkStart_ + at + static_cast<std::size_t>(std::countr_zero(bits));
        if (stop >= last || *stop != '"') {
            return nullptr;
        }
        text =
            std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(stop - p));
        return stop + 1;
    }

    // The end of the number of the shape numberBytes reads that begins at `p`; nothing where
    // none begins there. What follows it is not looked at.
    static const std::uint8_t* numberEnd(const std::uint8_t* p, const std::uint8_t* last) {
        if (p < last && *p == '-') {
            ++p;
        }
        const auto* const whole = p;
        while (p < last && isDigit(*p)) {
            ++p;
        }
        const auto wholeDigits = p - whole;
        if (wholeDigits == 0 || (wholeDigits > 1 && *whole == '0')) {
            return nullptr;
        }
        std::ptrdiff_t fractionDigits = 0;
        if (p < last && *p == '.') {
            const auto* const fraction = ++p;
            while (p < last && isDigit(*p)) {
                ++p;
            }
            fractionDigits = p - fraction;
            if (fractionDigits == 0) {
                return nullptr;
            }
        }
        if (wholeDigits + fractionDigits > static_cast<std::ptrdiff_t>(kMostNumberDigits)) {
            return nullptr;
        }
        return p;
    }

    // A number of that shape, followed by something that is no part of one.
    static const std::uint8_t* plainNumber(const std::uint8_t* p, const std::uint8_t* last) {
        const auto* const end = numberEnd(p, last);
        if (end == nullptr || end == last || *end == '.' || *end == 'e' || *end == 'E' ||
            *end == '+' || *end == '-') {
            return nullptr;
        }
        return end;
    }

    static const std::uint8_t* literal(const std::uint8_t* p, const std::uint8_t* last,
                                       Text& text) {
        for (const std::string_view word : {"true", "false", "null"}) {
            if (static_cast<std::size_t>(last - p) >= word.size() &&
                std::memcmp(p, word.data(), word.size()) == 0) {
                text = word;
                return p + word.size();
            }
        }
        return nullptr;
    }

    const std::uint8_t* start(const std::uint8_t* next, const std::uint8_t* last) {
        constexpr const auto& kMark = kUtf8ByteOrderMark;
        if (markMatched_ > 0 || (startBytes_ == 0 && *next == kMark[0])) {
            if (*next != kMark[markMatched_]) {
                return leave();
            }
            ++startBytes_;
            if (++markMatched_ == static_cast<int>(sizeof kMark)) {
                markMatched_ = 0;
            }
            return next + 1;
        }
        (void)last;
        ++startBytes_;
        if (isSpace(*next)) {
            return next + 1;
        }
        if (*next != '[' && *next != '{') {
            return leave();
        }
        state_ = State::Value;
        return value(next);
    }

    const std::uint8_t* value(const std::uint8_t* next) {
        const std::uint8_t c = *next;
        if (c == '[') {
            handler_.start_array(std::size_t(-1));
            open_.push_back('[');
            state_ = State::FirstValue;
        } else if (c == '{') {
            handler_.start_object(std::size_t(-1));
            open_.push_back('{');
            state_ = State::FirstKey;
        } else if (c == '"') {
            isKey_ = false;
            token_ = Token::String;
            text_.clear();
        } else if (c == '-' || isDigit(c)) {
            token_ = Token::Number;
            text_.assign(1, static_cast<char>(c));
        } else if (c == 't' || c == 'f' || c == 'n') {
            token_ = Token::Literal;
            literal_ = c == 't' ? "true" : c == 'f' ? "false" : "null";
            literalMatched_ = 1;
        } else {
            return leave();
        }
        return next + 1;
    }

    // A value ended: what may follow it.
    void valueDone() { state_ = open_.empty() ? State::AfterTop : State::AfterValue; }

    void close(char opener) {
        if (opener == '[') {
            handler_.end_array();
        } else {
            handler_.end_object();
        }
        open_.pop_back();
        valueDone();
    }

    const std::uint8_t* stringBytes(const std::uint8_t* next, const std::uint8_t* last) {
        const void* quote = std::memchr(next, '"', static_cast<std::size_t>(last - next));
        const auto* end = quote != nullptr ? static_cast<const std::uint8_t*>(quote) : last;
        const std::string_view bytes(reinterpret_cast<const char*>(next),
                                     static_cast<std::size_t>(end - next));
        if (!plainString(bytes)) {
            return leave();
        }
        if (end == last) {
            text_.append(bytes);
            return last;
        }
        // A string wholly in this chunk is given where it lies.
        const std::string_view text = text_.empty() ? bytes : std::string_view(text_.append(bytes));
        token_ = Token::None;
        if (isKey_) {
            handler_.key(text);
            state_ = State::Colon;
        } else {
            handler_.string(text);
            valueDone();
        }
        text_.clear();
        return end + 1;
    }

    // A frame's digits, most of the text, are tested a vector at a time.
    bool plainString(std::string_view bytes) {
        constexpr std::size_t kLong = 64;
        if (bytes.size() >= kLong) {
            digits_.resize(bytes.size() / 2);
            if (decodeHexRun(bytes, digits_.data()) == bytes.size()) {
                return true;
            }
        }
        const auto* from = reinterpret_cast<const std::uint8_t*>(bytes.data());
        return plainBytes(from, from + bytes.size());
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?, of at most kMostNumberDigits digits: such a number is
    // finite as a double and its integer part fits 64 bits.
    const std::uint8_t* numberBytes(const std::uint8_t* next, const std::uint8_t* last) {
        while (next < last) {
            const std::uint8_t c = *next;
            if (!isDigit(c) && c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-') {
                endNumber();
                return other_ ? nullptr : next;
            }
            if (text_.size() > kMostNumberDigits + 2) {
                return leave();
            }
            text_.push_back(static_cast<char>(c));
            ++next;
        }
        return last;
    }

    void endNumber() {
        token_ = Token::None;
        const auto* const first = reinterpret_cast<const std::uint8_t*>(text_.data());
        const auto* const last = first + text_.size();
        if (numberEnd(first, last) != last) {
            leave();
            return;
        }
        handler_.number_unsigned(0);
        valueDone();
    }

    const std::uint8_t* literalBytes(const std::uint8_t* next, const std::uint8_t* last) {
        while (next < last && literal_[literalMatched_] != '\0') {
            if (*next != static_cast<std::uint8_t>(literal_[literalMatched_])) {
                return leave();
            }
            ++literalMatched_;
            ++next;
        }
        if (literal_[literalMatched_] == '\0') {
            token_ = Token::None;
            if (literal_[0] == 'n') {
                handler_.null();
            } else {
                handler_.boolean(literal_[0] == 't');
            }
            valueDone();
        }
        return next;
    }

    ItemHandler& handler_;
    State state_ = State::Start;
    Token token_ = Token::None;
    std::vector<char> open_;
    std::string text_;
    std::vector<std::uint8_t> digits_;
    const std::uint8_t* chunkStart_ = nullptr;
    std::vector<std::uint64_t> stops_;
    bool isKey_ = false;
    const char* literal_ = "";
    std::size_t literalMatched_ = 0;
    int markMatched_ = 0;
    std::uint64_t startBytes_ = 0;
    bool other_ = false;
};
}  // namespace

void markStringStopsPortable(std::span<const std::uint8_t> bytes, std::uint64_t* stops) {
    const std::size_t blocks = markBlocks(bytes.size());
    std::fill(stops, stops + blocks, std::uint64_t{0});
    for (std::size_t i = 0; i < blocks * kMarkBlockBytes; ++i) {
        if (i >= bytes.size() || stopsPlainString(bytes[i])) {
            stops[i / kMarkBlockBytes] |= std::uint64_t{1} << (i % kMarkBlockBytes);
        }
    }
}

bool looksLikeSatnogsJson(std::span<const std::uint8_t> start) {
    std::size_t i = utf8ByteOrderMarkAt(start);
    while (i < start.size() &&
           (start[i] == ' ' || start[i] == '\t' || start[i] == '\r' || start[i] == '\n')) {
        ++i;
    }
    return i < start.size() && (start[i] == '[' || start[i] == '{');
}

SatnogsJsonResult decodeSatnogsJson(const std::function<std::span<const std::uint8_t>()>& nextChunk,
                                    CaptureDecoder& decoder, RecordSink& sink,
                                    std::size_t heldLimit) {
    FrameListReader reader(ListOrder::Time, heldLimit);
    ItemHandler handler(reader, decoder, sink);
    ChunkSource source(nextChunk);
    // The library skips a UTF-8 byte order mark itself.
    Json::sax_parse(ChunkIterator(&source), ChunkIterator(), &handler);
    reader.end(decoder, sink);
    SatnogsJsonResult result;
    result.counters = reader.counters();
    result.problem = !reader.refusal().empty() ? reader.refusal() : handler.problem();
    return result;
}

}  // namespace tarn

namespace tarn {

std::optional<SatnogsJsonResult> decodeCommonSatnogsJson(
    const std::function<std::span<const std::uint8_t>()>& nextChunk, CaptureDecoder& decoder,
    RecordSink& sink, std::size_t heldLimit, std::uint64_t bytes) {
    FrameListReader reader(ListOrder::TimeOrNothing, heldLimit);
    // A frame's digits are about two thirds of an item of the database's.
    reader.expect(bytes * 3 / 4);
    ItemHandler handler(reader, decoder, sink);
    CommonShapeScanner scanner(handler);
    for (auto chunk = nextChunk(); !chunk.empty(); chunk = nextChunk()) {
        if (!scanner.feed(chunk) || reader.gaveUp()) {
            return std::nullopt;
        }
    }
    if (!scanner.end()) {
        return std::nullopt;
    }
    reader.end(decoder, sink);
    if (reader.gaveUp()) {
        return std::nullopt;
    }
    SatnogsJsonResult result;
    result.counters = reader.counters();
    return result;
}

}  // namespace tarn
