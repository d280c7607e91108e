/*
 * Carries out the archive commands of tarn-tlm on an open Archive: adding captures, listing
 * sources, exporting records, removing a source and checking the file. Results go to the stream
 * `out` or to a record writer, and failures of adding and removing to `err`, prefixed with the
 * program's name. Adding runs the whole decode inside one BatchGuard, with an observer that tells
 * the archive which capture the coming records belong to. Removal first turns the user's text into
 * a source id, then lets the archive delete by that id. Opening, listing, exporting and checking
 * let an ArchiveError pass to the caller, while adding and removing turn it into a message and a
 * result.
 */
#include "archive/archive_commands.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <ostream>

#include "archive/archive_sink.h"
#include "capture/capture_batch.h"
#include "decoding/time_stamp.h"
#include "export/csv_format.h"
#include "platform/file_system.h"

namespace tarn::archive {

namespace {

constexpr const char* kProgram = "tarn-tlm: ";

// A missing, negative or too late time becomes a dash padded to 23 characters. The sign is tested
// first, so the casts to unsigned see no negative value.
std::string timeOrDash(const std::optional<std::int64_t>& millis) {
    if (!millis || *millis < 0 || static_cast<std::uint64_t>(*millis) > kLastBinaryStampMillis) {
        return std::string(23, ' ').replace(0, 1, "-");
    }
    return formatUtcMillis(static_cast<std::uint64_t>(*millis));
}

// The name a capture is kept under: its absolute path, so that the same file reached by
// another relative path is the same source.
class ArchiveBatchObserver final : public BatchObserver {
public:
    ArchiveBatchObserver(Archive& archive, ArchiveSink& sink, std::ostream& err)
        : sources_(archive, sink), err_(err) {}

    bool beforeCapture(const std::string& path) override {
        sources_.beforeCapture(path);
        return true;
    }

    // A capture that ended in an error is reported but still passed on, so that the sources see an
    // end for it as for a good one.
    void afterCapture(const CaptureReport& report) override {
        if (report.error) {
            err_ << kProgram << report.path << ": " << report.error->description << '\n';
        }
        sources_.afterCapture(report);
    }

private:
    ArchiveBatchSources sources_;
    std::ostream& err_;
};

}  // namespace

// A bare file name such as "a.db" has an empty parent path, so there is no folder to make. With
// `makeFolder` false, a missing folder is left for Archive to deal with.
std::unique_ptr<Archive> openArchive(const std::string& path, bool makeFolder,
                                     const ArchiveOptions& options) {
    if (makeFolder) {
        const std::string folder = std::filesystem::path(path).parent_path().string();
        if (!folder.empty() && !platform::isDirectory(folder)) {
            if (const auto error = platform::createDirectories(folder)) {
                throw ArchiveError(folder +
                                   ": cannot make the archive's folder: " + error->description);
            }
        }
    }
    return std::make_unique<Archive>(path, options);
}

std::string batchSummary(const BatchCounts& counts) {
    std::string text = std::to_string(counts.stored) + " records archived, " +
                       std::to_string(counts.alreadyThere) + " already there";
    if (counts.withoutTime != 0) {
        text += ", " + std::to_string(counts.withoutTime) + " without reception time";
    }
    return text;
}

// Accepts a date, a date with minutes or a full time, told apart by length alone, and fills up the
// rest with zeros: "2024-05-01" (10) becomes "2024-05-01 00:00:00", and "2024-05-01 12:30" (16)
// gets ":00". The parser then judges the digits.
std::optional<std::int64_t> parseCommandTime(std::string_view text) {
    if (text.size() != 10 && text.size() != 16 && text.size() != 19) {
        return std::nullopt;
    }
    std::string full(text);
    if (full.size() == 10) {
        full += " 00:00:00";
    } else if (full.size() == 16) {
        full += ":00";
    }
    const auto time = parseReceptionTime(full);
    // The parser knows more than one layout of time text; a command takes layout 0 alone.
    if (!time || time->layout != 0) {
        return std::nullopt;
    }
    return time->millis;
}

// All captures share one batch, so other writers wait until the last one is decoded. An
// ArchiveError leaves `written` false and the counts at their defaults; any other exception passes
// through after the guard has rolled back.
AddResult addCaptures(Archive& archive, std::span<const std::string> paths, CaptureDecoder& decoder,
                      std::ostream& out, std::ostream& err) {
    AddResult result;
    try {
        // Declared before the sink and the observer, so it is destroyed after them and the
        // rollback comes last.
        BatchGuard batch(archive);
        ArchiveSink sink(archive, 0);
        ArchiveBatchObserver observer(archive, sink, err);
        // Set before the commit, so the captures that failed stay known even when the commit
        // throws.
        result.failed =
            decodeBatch(paths, decoder, sink, observer, CaptureSources::FilesAndStreams).failed;
        batch.commit();
        result.written = true;
        result.counts = archive.batchCounts();
        out << batchSummary(result.counts) << '\n';
    } catch (const ArchiveError& error) {
        err << kProgram << error.what() << '\n';
    }
    return result;
}

void writeSources(Archive& archive, std::ostream& out) {
    out << std::left << std::setw(5) << "id" << std::setw(11) << "kind" << std::right
        << std::setw(10) << "records" << std::setw(14) << "without time"
        << "  " << std::left << std::setw(25) << "first reception" << std::setw(25)
        << "last reception" << std::setw(25) << "added"
        << "name\n";
    for (const SourceSummary& source : archive.sources()) {
        std::string name = source.info.name;
        if (source.info.kind == SourceKind::Live) {
            name += " (session of " + timeOrDash(source.info.startedMillis) + ")";
        } else {
            name += " (" + std::to_string(source.info.size) + " bytes)";
        }
        // setw holds for one item and must be repeated, and these widths must match the heading's.
        // The name comes last because its length has no bound.
        out << std::left << std::setw(5) << source.id << std::setw(11)
            << sourceKindName(source.info.kind) << std::right << std::setw(10) << source.records
            << std::setw(14) << source.withoutTime << "  " << std::left << std::setw(25)
            << timeOrDash(source.firstMillis) << std::setw(25) << timeOrDash(source.lastMillis)
            << std::setw(25) << timeOrDash(source.addedMillis) << name << '\n';
    }
}

bool exportRecords(Archive& archive, const TimeRange& range, std::optional<Satellite> satellite,
                   RecordTextWriter& writer) {
    writer.writeHeader();
    std::string text;
    archive.forEachRecord(range, satellite, [&](const StoredRecord& record) {
        // The record's 19 characters, then its milliseconds, as a binary stamp's text has them.
        text = record.timeText();
        char millis[5];
        // The remainder is made non-negative for times before 1970: -1 ms gives -1, then 999, then
        // ".999". Three digits, the point and the ending zero fill the 5 bytes.
        std::snprintf(millis, sizeof millis, ".%03d",
                      static_cast<int>(((record.time.millis % 1000) + 1000) % 1000));
        text += millis;
        const std::span<const std::uint8_t> frame = record.frames[3];
        // The cycle refers to `text` and to the record's frame without owning them, and `text` is
        // overwritten for the next record, so the writer must not keep these views after the call.
        writer.addCycle(BeaconCycle{
            record.groups,
            frame.subspan(beacon::kSourceElement).first<beacon::kCallSignLength>(),
            frame.subspan(beacon::kDestinationElement).first<beacon::kCallSignLength>(),
            std::string_view(text).substr(0, kRecordTimeLength),
            text,
        });
    });
    return writer.finish();
}

// An id wins over a name. The whole text must be a number: "12.bin" stops at the point and is
// taken as a name, as is a number that is too large or matches no id.
std::optional<std::int64_t> findSource(Archive& archive, std::string_view which,
                                       std::ostream& err) {
    const std::vector<SourceSummary> sources = archive.sources();
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(which.data(), which.data() + which.size(), id);
    if (ec == std::errc() && end == which.data() + which.size()) {
        for (const SourceSummary& source : sources) {
            if (source.id == id) {
                return id;
            }
        }
    }
    const std::string asCapture = sourceName(std::string(which));
    std::optional<std::int64_t> found;
    for (const SourceSummary& source : sources) {
        // The text as typed finds a live session by its server; the form sourceName gives finds a
        // capture.
        if (source.info.name == which || source.info.name == asCapture) {
            // A second match ends the search with nothing, so that a removal never picks one of
            // several sources by chance.
            if (found) {
                err << kProgram << archive.path() << ": more than one source is named " << which
                    << "; name it by its id (tarn-tlm archive sources)\n";
                return std::nullopt;
            }
            found = source.id;
        }
    }
    if (!found) {
        err << kProgram << archive.path() << ": no source " << which << '\n';
    }
    return found;
}

bool removeSourceCommand(Archive& archive, std::string_view which, std::ostream& out,
                         std::ostream& err) {
    try {
        const auto source = findSource(archive, which, err);
        // findSource has already written the reason.
        if (!source) {
            return false;
        }
        const RemoveResult result = archive.removeSource(*source);
        out << result.removed << " records removed, " << result.kept
            << " kept that other sources gave too\n";
        return true;
    } catch (const ArchiveError& error) {
        err << kProgram << error.what() << '\n';
        return false;
    }
}

bool checkArchive(Archive& archive, std::ostream& out) {
    const CheckResult result = archive.check();
    if (result.problems.empty()) {
        out << "archive is sound: " << result.records << " records from " << result.sources
            << " sources\n";
        return true;
    }
    for (const std::string& problem : result.problems) {
        out << archive.path() << ": " << problem << '\n';
    }
    return false;
}

}  // namespace tarn::archive
