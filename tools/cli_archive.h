#pragma once

// tarn-tlm archive: the station's archive (archive/) from the command line, and where
// tarn-tlm finds it.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decoding/tee_sink.h"
#include "decoding/tlm_record.h"

namespace CLI {
class App;
}

namespace tarn::archive {
class Archive;
class LiveArchive;
}  // namespace tarn::archive

namespace tarn::cli {

class CommandLine;

// Whether this build has the archive (SQLite): the Windows build has none.
#ifdef TARN_ARCHIVE
inline constexpr bool kArchiveBuilt = true;
#else
inline constexpr bool kArchiveBuilt = false;
#endif

inline constexpr const char* kArchiveUsage =
    "tarn-tlm [--archive FILE] archive add CAPTURE... | sources | remove SOURCE | check\n"
    "       tarn-tlm [--archive FILE] archive export [--from TIME] [--to TIME] [--satellite A|B]\n"
    "                [--format csv|jsonl|influx] [--decimal-comma] [-o FILE]";

inline constexpr const char* kArchiveHelp =
    "  archive  The station's archive, where every record decoded is kept once, by satellite\n"
    "           and reception time: \"add\" decodes captures into it as one batch (as \"csv\"\n"
    "           does), \"sources\" lists where its records came from, \"export\" writes its\n"
    "           records in time order (the lines of \"csv\", or --format jsonl or influx),\n"
    "           \"remove\" takes out a source and the records only it gave, \"check\" checks\n"
    "           it. TIME is \"YYYY-MM-DD\", \"YYYY-MM-DD hh:mm\" or \"YYYY-MM-DD hh:mm:ss\"\n"
    "           in UTC; --from is inclusive, --to exclusive. The archive is FILE of\n"
    "           --archive, or the one conf.ini beside the program names (ARCHIVE_PATH),\n"
    "           or archive.sqlite in the data directory.\n";

// --format of csv and archive export.
inline constexpr const char* kFormatText =
    "write csv (the default), jsonl (JSON Lines, one object a record)\n"
    "or influx (InfluxDB line protocol; records without a reception time\n"
    "are left out and counted on standard error)";

inline constexpr const char* kArchiveFileText =
    "use the archive FILE instead of the one of conf.ini or the data\n"
    "directory (archive, and live --archive)";

// The arguments of archive as the command line holds them, before they are checked.
struct ArchiveArguments {
    std::string action;
    std::vector<std::string> rest;
    std::string from;
    std::string to;
    std::string satellite;
    std::string format;
    std::string output;
    std::string influx;
    bool decimalComma = false;
};

// The entries of archive's options in tarn-tlm --help, each marked "(archive export)".
std::string archiveOptionsHelp();

// Adds the command archive to `commandLine`, reading its arguments into `given`, and the
// option --archive FILE, to tarn-tlm and to the command, into `archiveFile`.
void addArchiveCommand(CommandLine& commandLine, ArchiveArguments& given, std::string& archiveFile);

// Where the archive is: `given` (--archive FILE), else what conf.ini beside the program says,
// else archive.sqlite in the data directory.
struct ArchivePlace {
    std::string path;
    // The default place, whose folder the first write makes.
    bool makeFolder = false;
    // Why there is no archive (conf.ini turns it off, no data directory is known); path is
    // then empty.
    std::string off;
};
ArchivePlace archivePlace(const std::optional<std::string>& given);

// Runs the archive command `command` (parsed) with the archive at `place`; returns the exit
// status. `usageError` tells a usage error and gives the status, `outputFailed` tells that
// `out` could not be written and gives the status.
int runArchive(const CLI::App& command, const ArchiveArguments& given, const ArchivePlace& place,
               std::ostream& out, std::ostream& err,
               const std::function<int(const std::string&)>& usageError,
               const std::function<int()>& outputFailed);

// The archive of a live run, when one is asked for: opened at the start, the session's
// records added as they come, each chunk of input written when it has been decoded. An
// archive that cannot be opened or written is told once on `err`, and the run goes on
// without it.
class LiveRunArchive {
public:
    // No archive when `place` is nothing. `server` and `startedMillis` (UTC) name the
    // session's source.
    LiveRunArchive(const std::optional<ArchivePlace>& place, const std::string& server,
                   std::int64_t startedMillis, std::ostream& err);
    ~LiveRunArchive();
    LiveRunArchive(const LiveRunArchive&) = delete;
    LiveRunArchive& operator=(const LiveRunArchive&) = delete;

    // Where the session's records go: `csv`, and the archive when there is one.
    RecordSink& sink(RecordSink& csv);
    // Writes what the last chunk of input gave.
    void afterInput();
    // Writes what waits; tells what was archived.
    void finish();

private:
    void tellFailure();

    std::ostream& err_;
    std::unique_ptr<archive::Archive> archive_;
    std::unique_ptr<archive::LiveArchive> live_;
    std::optional<TeeSink> tee_;
};

}  // namespace tarn::cli
