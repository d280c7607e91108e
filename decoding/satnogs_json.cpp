#include "decoding/satnogs_json.h"

#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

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
    bool string(string_t& value) override {
        if (inItem()) {
            if (field_ == Field::Timestamp) {
                timestamp_ = std::move(value);
                haveTimestamp_ = true;
            } else if (field_ == Field::Frame) {
                frame_ = std::move(value);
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
    bool key(string_t& name) override {
        if (open_.size() == 1) {
            topKey_ = name;
        } else if (inItem()) {
            field_ = name == "timestamp" ? Field::Timestamp
                     : name == "frame"   ? Field::Frame
                                         : Field::Other;
        }
        return true;
    }
    bool end_object() override {
        open_.pop_back();
        if (atItems()) {
            if (haveTimestamp_ && haveFrame_) {
                reader_.takeItem(timestamp_, frame_, decoder_, sink_);
            } else {
                reader_.skipItem();
            }
        }
        return true;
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

private:
    enum class Field { Other, Timestamp, Frame };

    // The next value is an element of the items array.
    bool atItems() const { return itemsDepth_ != 0 && open_.size() == itemsDepth_; }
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

}  // namespace

bool looksLikeSatnogsJson(std::span<const std::uint8_t> start) {
    std::size_t i = 0;
    if (start.size() >= 3 && start[0] == 0xEF && start[1] == 0xBB && start[2] == 0xBF) {
        i = 3;
    }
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
