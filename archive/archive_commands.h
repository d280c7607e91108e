#pragma once

// The work of each `tarn-tlm archive` subcommand, writing its text to streams, so that the
// command line only parses its options and calls one of these:
//
//   add FILE...      addCaptures
//   sources          writeSources
//   export           parseCommandTime for --from and --to, then exportRecords
//   remove SOURCE    findSource, then removeSourceCommand
//   check            checkArchive
//
// Messages go to `err` in tarn-tlm's form, "tarn-tlm: " first.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "archive/archive.h"
#include "decoding/capture_decoder.h"
#include "export/csv_format.h"

namespace tarn::archive {

// Opens the archive at `path`; with `makeFolder` (the default place, in the data directory,
// which the first write makes) its folder is made first when missing. Throws ArchiveError
// when the folder cannot be made or the archive cannot be opened (Archive's constructor).
std::unique_ptr<Archive> openArchive(const std::string& path, bool makeFolder,
                                     const ArchiveOptions& options = {});

// "10 records archived, 0 already there", and ", 2 without reception time" when there were
// such: the summary of a batch, as the status line and `add` end with it.
std::string batchSummary(const BatchCounts& counts);

// The moment of "YYYY-MM-DD", "YYYY-MM-DD hh:mm" or "YYYY-MM-DD hh:mm:ss" in UTC, in ms
// since 1970. Nothing for any other text or a date or time that does not exist.
std::optional<std::int64_t> parseCommandTime(std::string_view text);

struct AddResult {
    // Captures that could not be opened, or whose reading failed part-way (what was decoded
    // before the failure is archived).
    std::size_t failed = 0;
    // False when the archive could not be written: nothing of the batch was added.
    bool written = false;
    BatchCounts counts;
};

// Decodes the captures at `paths` in order into `decoder` as one batch (its state carries from
// capture to capture, as for `tarn-tlm csv`) and adds every record to the archive in one
// transaction, each capture its own source. Reports each capture that cannot be read and an
// archive that cannot be written on `err`; writes the batch summary to `out`.
AddResult addCaptures(Archive& archive, std::span<const std::string> paths, CaptureDecoder& decoder,
                      std::ostream& out, std::ostream& err);

// The source list: one line a source with its id, kind, records, records without time, first
// and last reception time, when it was added, and its name.
void writeSources(Archive& archive, std::ostream& out);

// Writes every record in `range` (of `satellite`, or all) in time order to `writer`, the
// format's header first: in CSV the lines of `tarn-tlm csv`. Returns false when a write to the
// writer's stream failed.
bool exportRecords(Archive& archive, const TimeRange& range, std::optional<Satellite> satellite,
                   RecordTextWriter& writer);

// The source that `which` names: its id as the source list shows it, or its name when only
// one source has that name. Nothing, with the reason on `err`, otherwise.
std::optional<std::int64_t> findSource(Archive& archive, std::string_view which, std::ostream& err);

// Removes the source that `which` names and the records only it had given; writes what was
// removed to `out`. Returns false, with the reason on `err`, when there is no such source or
// the archive could not be written (then nothing changed).
bool removeSourceCommand(Archive& archive, std::string_view which, std::ostream& out,
                         std::ostream& err);

// Checks the archive and writes "archive is sound: N records from M sources" or each problem
// to `out`. Returns true when it is sound.
bool checkArchive(Archive& archive, std::ostream& out);

}  // namespace tarn::archive
