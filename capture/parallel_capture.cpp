#include "capture/parallel_capture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "decoding/segment_start.h"
#include "platform/large_buffer.h"
#include "platform/processors.h"
#include "platform/reading.h"

namespace tarn {

namespace {

constexpr unsigned kMostThreads = 8;
constexpr std::size_t kSlotBytes = std::size_t{4} << 20;
// Fed to a decoder at a time, so that a chunk and its marks stay in the cache.
constexpr std::size_t kFeedChunk = std::size_t{1} << 16;
// How far into its piece a thread looks for the place to begin.
constexpr std::size_t kSearched = std::size_t{1} << 16;

// What a thread's decoder takes to be the reception time in force where its stretch begins,
// until the stretch's first time stamp; the caller's thread then gives the records made with
// it the reception time that was in force there. Either the empty text, when the caller's
// decoder had read no time stamp when the piece was taken (it may never read one), or 19
// characters that no time stamp gives (its text begins with a digit), as long as the text of
// a stamp, so that the records' texts are overwritten in place.
constexpr std::uint8_t kUnknownTimeCharacter = 0x7F;

RxTimeText timeTaken(bool noneYet) {
    RxTimeText time;
    if (!noneYet) {
        std::array<std::uint8_t, kRecordTimeLength> unknown{};
        unknown.fill(kUnknownTimeCharacter);
        time.setText(unknown);
    }
    return time;
}

void feedInChunks(CaptureDecoder& decoder, std::span<const std::uint8_t> bytes, RecordSink& sink) {
    while (!bytes.empty()) {
        const std::size_t size = std::min(bytes.size(), kFeedChunk);
        decoder.feed(bytes.first(size), sink);
        bytes = bytes.subspan(size);
    }
}

// One piece of the capture, what a thread read of it and what it decoded.
struct Piece {
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};

    // Guards readyFor and done, and tells of their changes.
    std::mutex mutex;
    std::condition_variable changed;
    // The piece that the slot is ready to take (kNone once the run ends): piece i + size once
    // the caller's thread has joined piece i.
    std::uint64_t readyFor = 0;
    // The piece that the slot holds decoded.
    std::uint64_t done = kNone;
    std::uint64_t index = 0;
    std::uint8_t* bytes = nullptr;  // pieceBytes of the run's buffer
    std::size_t read = 0;
    std::size_t expected = 0;
    std::optional<platform::FileError> error;
    // Where the thread's stretch begins in the piece; without one, the caller's decoder reads
    // the whole piece.
    std::optional<std::size_t> start;
    // The reception time the thread's decoder took to be in force at `start`.
    RxTimeText taken;
    // Set when the slot is made ready: the caller's decoder had read no time stamp yet.
    bool noTimeYet = true;
    std::optional<CaptureDecoder> decoder;
    std::unique_ptr<RecordPart> records;
    std::exception_ptr failure;

    std::span<const std::uint8_t> span(std::size_t begin, std::size_t end) const {
        return std::span<const std::uint8_t>(bytes + begin, end - begin);
    }
};

class ParallelRun {
public:
    ParallelRun(const platform::FileDescriptor& file, std::uint64_t from, std::uint64_t to,
                CaptureDecoder& decoder, RecordSink& sink, RecordParts& parts,
                const ParallelPlan& plan);

    ParallelResult run();

private:
    void work();
    void decodePiece(Piece& piece) const;
    // Joins the piece to the caller's decoder; false when the run ends with it.
    bool join(Piece& piece, ParallelResult& result);
    void stop();

    const platform::FileDescriptor& file_;
    const std::uint64_t from_;
    const std::uint64_t to_;
    CaptureDecoder& decoder_;
    RecordSink& sink_;
    RecordParts& parts_;
    const ParallelPlan plan_;
    const KissScanner scanner_;
    const std::uint64_t pieces_;
    // Piece i lives in slot i % size: two for each thread, or one for each piece of a short run.
    std::vector<Piece> slots_;
    platform::LargeBuffer buffer_;  // the slots' bytes, one piece after another
    std::vector<std::thread> threads_;
    std::atomic<std::uint64_t> next_ = 0;  // the next piece to claim
};

ParallelRun::ParallelRun(const platform::FileDescriptor& file, std::uint64_t from, std::uint64_t to,
                         CaptureDecoder& decoder, RecordSink& sink, RecordParts& parts,
                         const ParallelPlan& plan)
    : file_(file),
      from_(from),
      to_(to),
      decoder_(decoder),
      sink_(sink),
      parts_(parts),
      plan_(plan),
      scanner_(decoder.scanner()),
      pieces_((to - from + plan.pieceBytes - 1) / plan.pieceBytes),
      slots_(static_cast<std::size_t>(
          std::min<std::uint64_t>(std::uint64_t{2} * plan.threads, pieces_))),
      buffer_(slots_.size() * plan.pieceBytes) {
    for (std::size_t k = 0; k < slots_.size(); ++k) {
        Piece& slot = slots_[k];
        slot.readyFor = k;
        slot.noTimeYet = decoder.rxTime().text().empty();
        slot.bytes = buffer_.data() + k * plan.pieceBytes;
        slot.records = parts_.makePart();
    }
}

ParallelResult ParallelRun::run() {
    ParallelResult result{from_, std::nullopt};
    struct Stopped {
        ParallelRun& run;
        ~Stopped() { run.stop(); }
    } stopped{*this};
    for (unsigned t = 0; t < plan_.threads; ++t) {
        threads_.emplace_back([this] { work(); });
    }
    for (std::uint64_t i = 0; i < pieces_; ++i) {
        Piece& piece = slots_[i % slots_.size()];
        {
            std::unique_lock lock(piece.mutex);
            piece.changed.wait(lock, [&] { return piece.done == i; });
        }
        const bool more = join(piece, result);
        {
            const std::lock_guard lock(piece.mutex);
            piece.readyFor = i + slots_.size();
            piece.noTimeYet = decoder_.rxTime().text().empty();
        }
        piece.changed.notify_all();
        if (!more) {
            break;
        }
    }
    return result;
}

void ParallelRun::stop() {
    next_.store(pieces_);
    for (Piece& slot : slots_) {
        {
            const std::lock_guard lock(slot.mutex);
            slot.readyFor = Piece::kNone;
        }
        slot.changed.notify_all();
    }
    for (std::thread& t : threads_) {
        t.join();
    }
}

void ParallelRun::work() {
    for (;;) {
        const std::uint64_t index = next_.fetch_add(1);
        if (index >= pieces_) {
            return;
        }
        Piece& piece = slots_[index % slots_.size()];
        // The slot is ready once the caller's thread has joined the piece before in it.
        {
            std::unique_lock lock(piece.mutex);
            piece.changed.wait(
                lock, [&] { return piece.readyFor == index || piece.readyFor == Piece::kNone; });
            if (piece.readyFor == Piece::kNone) {
                return;
            }
        }
        piece.index = index;
        decodePiece(piece);
        {
            const std::lock_guard lock(piece.mutex);
            piece.done = index;
        }
        piece.changed.notify_all();
    }
}

// Reads the piece, finds where its stretch begins, and decodes the stretch to the piece's end.
void ParallelRun::decodePiece(Piece& piece) const {
    piece.read = 0;
    piece.error.reset();
    piece.start.reset();
    piece.failure = nullptr;
    try {
        const std::uint64_t offset = from_ + piece.index * plan_.pieceBytes;
        piece.expected =
            static_cast<std::size_t>(std::min<std::uint64_t>(plan_.pieceBytes, to_ - offset));
        const auto read = platform::readAt(file_, std::span(piece.bytes, piece.expected), offset);
        if (const auto* error = std::get_if<platform::FileError>(&read)) {
            piece.error = *error;
            return;
        }
        piece.read = std::get<std::size_t>(read);
        piece.start = findSegmentStart(piece.span(0, piece.read), kSearched);
        if (!piece.start) {
            return;
        }
        piece.taken = timeTaken(piece.noTimeYet);
        piece.decoder.emplace(piece.taken, scanner_);
        piece.records->clear();
        feedInChunks(*piece.decoder, piece.span(*piece.start, piece.read), *piece.records);
    } catch (...) {
        piece.failure = std::current_exception();
    }
}

bool ParallelRun::join(Piece& piece, ParallelResult& result) {
    if (piece.failure) {
        std::rethrow_exception(piece.failure);
    }
    if (!piece.start) {
        feedInChunks(decoder_, piece.span(0, piece.read), sink_);
    } else {
        // Up to the stretch's start: the frame that began in the piece before, and the frames
        // up to the first sub-frame 3.
        feedInChunks(decoder_, piece.span(0, *piece.start), sink_);
        const std::string_view inForce = decoder_.rxTime().recordText();
        if (inForce != piece.taken.recordText()) {
            piece.records->retime(piece.taken.recordText(), inForce);
        }
        parts_.append(*piece.records);
        decoder_.continueWith(*piece.decoder);
        ++result.piecesApart;
    }
    result.decodedTo += piece.read;
    if (piece.error) {
        result.error = piece.error;
        return false;
    }
    return piece.read == piece.expected;  // fewer bytes where the file ended early
}

}  // namespace

ParallelPlan parallelPlan() {
    ParallelPlan plan;
    plan.threads = std::min(platform::usableProcessors(), kMostThreads);
    // The slots take 4 MiB whatever the number of threads: fewer threads join larger pieces,
    // and the caller's thread, which wakes for each, takes less from them.
    plan.pieceBytes = kSlotBytes / (std::size_t{2} * std::max(plan.threads, 1u));
    return plan;
}

ParallelResult decodeInParallel(const platform::FileDescriptor& file, std::uint64_t from,
                                std::uint64_t to, CaptureDecoder& decoder, RecordSink& sink,
                                RecordParts& parts, const ParallelPlan& plan) {
    if (plan.threads < 2 || plan.pieceBytes == 0 || from >= to) {
        return ParallelResult{from, std::nullopt};
    }
    ParallelRun run(file, from, to, decoder, sink, parts, plan);
    return run.run();
}

}  // namespace tarn
