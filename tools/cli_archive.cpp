/*
 * Runs the `archive` command and keeps the archive of a live session. `addArchiveCommand` binds
 * the options to an `ArchiveArguments`; after parsing, `runArchive` has `judge` check them and
 * fill the `ExportOptions`, and only then opens the file that `archivePlace` found and carries out
 * the action. `LiveRunArchive` is used apart from that: its constructor opens the archive, `sink`
 * puts it beside the CSV output, `afterInput` follows each piece of input, and `finish` ends the
 * session. An archive that cannot be opened ends the command, but a live session goes on without
 * it.
 */
#include "tools/cli_archive.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "archive/archive_commands.h"
#include "archive/live_archive.h"
#include "export/output_file.h"
#include "export/record_formats.h"
#include "platform/file_system.h"
#include "settings/data_directory.h"
#include "settings/settings_file.h"
#include "tools/cli_submit.h"
#include "tools/command_line.h"
#include "tools/tlm_cli.h"
#ifdef TARN_UPLOADS
#include "uplink/file_outbox.h"
#include "uplink/influx_writer.h"
#endif

namespace tarn::cli {

namespace {

// These texts serve both the command's own help and `archiveOptionsHelp`, so a change here reaches
// both.
constexpr const char* kFromText = "export the records received at TIME or later";
constexpr const char* kToText = "export the records received before TIME";
constexpr const char* kSatelliteText = "export the records of TARN-6A (A) or TARN-6B (B) only";
constexpr const char* kExportOutputText =
    "write the export to FILE instead of standard output; FILE is\n"
    "replaced only when it has been written completely";

// The checked form of the export's arguments, filled by `judge`. A member whose option was not
// given keeps its default, so `range` stays as `TimeRange` makes it, and an empty `satellite`
// means no choice between the two.
struct ExportOptions {
    archive::TimeRange range;
    std::optional<Satellite> satellite;
    RecordFormat format = RecordFormat::Csv;
    char decimalSeparator = '.';
    // Both no value and "-" lead to standard output.
    std::optional<std::string> output;
    std::optional<std::string> influx;  // the InfluxDB write address instead of a file
};

// Asks the parser rather than looking for an empty string, because an option's variable does not
// tell whether the option was used. The lookup can find nothing, since `--influx` is registered
// only in builds with the uploads.
bool given(const CLI::App& command, const std::string& name) {
    const CLI::Option* option = command.get_option_no_throw(name);
    return option != nullptr && option->count() > 0;
}

// The usage error of what `command` was given, if any; the export's options into `options`.
std::optional<std::string> judge(const CLI::App& command, const ArchiveArguments& args,
                                 ExportOptions& options) {
    const std::string& action = args.action;
    if (action.empty()) {
        return "archive needs add, sources, export, remove or check";
    }
    if (action != "add" && action != "sources" && action != "export" && action != "remove" &&
        action != "check") {
        return "archive has no " + action + " (add, sources, export, remove or check)";
    }
    // Options that only the export reads are refused for the other actions instead of being
    // ignored without a word.
    if (action != "export") {
        for (const char* name : {"--from", "--to", "--satellite", "--format", "-o", "--influx"}) {
            if (given(command, name)) {
                return std::string("option ") + name + " is for archive export only";
            }
        }
        // The flag has a variable of its own that tells whether it was set, so the parser need not
        // be asked.
        if (args.decimalComma) {
            return "option --decimal-comma is for archive export only";
        }
    }
    if (action == "add") {
        return args.rest.empty() ? std::optional<std::string>("no capture file given")
                                 : std::nullopt;
    }
    if (action == "remove") {
        if (args.rest.size() != 1) {
            // `rest[1]` exists here: the size is neither 0 nor 1, and it names the first argument
            // too many.
            return args.rest.empty() ? "no SOURCE given"
                                     : "remove takes one SOURCE, not also " + args.rest[1];
        }
        return std::nullopt;
    }
    // Only sources, export and check get this far, and none of them takes an argument.
    if (!args.rest.empty()) {
        return action + " takes no argument, not " + args.rest.front();
    }
    if (action != "export") {
        return std::nullopt;
    }
    // Writes `into` only when the option was given and its time could be read, so a missing option
    // leaves that end of the range at its default. The result is the usage error, or nothing when
    // all is well.
    const auto time = [&](const std::string& name, const std::string& text,
                          std::int64_t& into) -> std::optional<std::string> {
        if (!given(command, name)) {
            return std::nullopt;
        }
        const auto millis = archive::parseCommandTime(text);
        if (!millis) {
            return "option " + name + " needs a time YYYY-MM-DD[ hh:mm[:ss]], not " + text;
        }
        into = *millis;
        return std::nullopt;
    };
    if (auto problem = time("--from", args.from, options.range.from)) {
        return problem;
    }
    if (auto problem = time("--to", args.to, options.range.to)) {
        return problem;
    }
    if (given(command, "--satellite")) {
        if (args.satellite == "A" || args.satellite == "a") {
            options.satellite = Satellite::A;
        } else if (args.satellite == "B" || args.satellite == "b") {
            options.satellite = Satellite::B;
        } else {
            return "option --satellite needs A or B, not " + args.satellite;
        }
    }
    if (given(command, "--format")) {
        const auto format = recordFormatNamed(args.format);
        if (!format) {
            return "option --format needs csv, jsonl or influx, not " + args.format;
        }
        options.format = *format;
    }
    options.decimalSeparator = args.decimalComma ? ',' : '.';
    if (given(command, "-o")) {
        options.output = args.output;
    }
    if (given(command, "--influx")) {
        if (!kUploadsBuilt) {
            return std::string("this tarn-tlm is built without the uploads: no --influx");
        }
        // InfluxDB is a destination with a format of its own, so a file or another format beside
        // it would contradict it.
        if (given(command, "-o") || given(command, "--format")) {
            return std::string("option --influx writes to InfluxDB, not with -o or --format");
        }
        options.influx = args.influx;
    }
    return std::nullopt;
}

#ifdef TARN_UPLOADS
// The records to InfluxDB, in batches; what cannot be written now waits in the outbox of the
// data directory for the next run.
int exportToInflux(archive::Archive& archive, const ExportOptions& options, std::ostream& out,
                   std::ostream& err) {
    const Settings settings = loadSettings(platform::runningProgramDirectory(), {});
    const char* token = std::getenv("INFLUX_TOKEN");
    // A token in the environment goes before the one in the settings; a variable that is set but
    // empty counts as not set.
    const auto endpoint = uplink::influxEndpoint(
        *options.influx, token != nullptr && *token != '\0' ? token : settings.influxToken);
    // The endpoint holds either a message or the parsed address. Leaving here on a message is what
    // allows the plain `std::get` further down, and it happens before any folder or outbox is
    // made.
    if (const auto* problem = std::get_if<std::string>(&endpoint)) {
        err << "tarn-tlm: " << *options.influx << ": " << *problem << '\n';
        return kExitUsage;
    }
    std::unique_ptr<uplink::Outbox> outbox;
    const std::string data = dataDirectory();
    // Trouble with the data directory or the outbox file is reported but does not stop the export.
    try {
        if (!data.empty()) {
            platform::createDirectories(data);
            outbox = std::make_unique<uplink::FileOutbox>(data + "/outbox.sqlite");
        }
    } catch (const std::runtime_error& error) {
        err << "tarn-tlm: " << error.what() << '\n';
    }
    // Reached when there is no data directory or its outbox could not be opened. This outbox is
    // given no file, so the export can still be sent, only without the outbox file in the data
    // directory.
    if (!outbox) {
        outbox = std::make_unique<uplink::MemoryOutbox>();
    }
    uplink::HttpClient client;
    RecordTextOptions textOptions;
    textOptions.station = settings.stationCallsign;
    textOptions.source = "archive";
    // The writer works on the outbox by reference, so the outbox has to be declared before it and
    // is destroyed after it.
    uplink::InfluxWriter influx(client, *outbox, std::get<uplink::InfluxEndpoint>(endpoint),
                                textOptions);
    uplink::InfluxRecordWriter writer(influx);
    const bool sent = archive::exportRecords(archive, options.range, options.satellite, writer);
    // Messages go to the error stream, which leaves only the summary line on `out`.
    for (const std::string& message : influx.takeMessages()) {
        err << "tarn-tlm: " << message << '\n';
    }
    out << influx.counters().linesSent << " records written to InfluxDB";
    if (influx.counters().recordsSkipped > 0) {
        out << ", " << influx.counters().recordsSkipped << " without reception time left out";
    }
    if (!sent) {
        out << ", " << influx.batchesWaiting() << " batches waiting";
    }
    out << '\n';
    // Batches left waiting count as a failure for the exit code, so a script can see that the
    // export is not complete yet.
    return sent ? kExitOk : kExitFailure;
}
#endif

int runExport(archive::Archive& archive, const ExportOptions& options, std::ostream& out,
              std::ostream& err, const std::function<int()>& outputFailed) {
#ifdef TARN_UPLOADS
    if (options.influx) {
        return exportToInflux(archive, options, out, err);
    }
#endif
    RecordTextOptions textOptions;
    textOptions.decimalSeparator = options.decimalSeparator;
    textOptions.source = "archive";
    // One function serves the file and standard output alike, so the two get the same text. It
    // returns whether the export succeeded, which both paths below turn into an exit code.
    const auto write = [&](std::ostream& stream) {
        const auto writer = makeRecordTextWriter(options.format, stream, textOptions);
        return archive::exportRecords(archive, options.range, options.satellite, *writer);
    };
    if (options.output && *options.output != "-") {
        // The archive's path is passed as the input, so that `writeOutputFile` knows which file
        // the export is being read from.
        const std::vector<std::string> inputs{archive.path()};
        const OutputResult written = writeOutputFile(*options.output, inputs, write);
        if (written.outcome != OutputResult::Outcome::Written) {
            err << "tarn-tlm: " << *options.output << ": " << written.reason << '\n';
            return kExitFailure;
        }
        return kExitOk;
    }
    // Standard output has no file name to report, so the caller's `outputFailed` deals with the
    // failure and supplies the exit code.
    return write(out) ? kExitOk : outputFailed();
}

}  // namespace

// The notes in parentheses tell which command an option belongs to, since this text describes the
// options outside the help of `archive` itself. `--format` is marked for csv as well.
std::string archiveOptionsHelp() {
    const std::string of = "(archive export) ";
    return optionHelp("--archive FILE", kArchiveFileText) +
           optionHelp("--from TIME", of + kFromText) + optionHelp("--to TIME", of + kToText) +
           optionHelp("--satellite A|B", of + kSatelliteText) +
           optionHelp("--format FORMAT", "(csv, archive export) " + std::string(kFormatText));
}

// The parser keeps references to `given` and `archiveFile` and fills them while parsing, so both
// must outlive the parse.
void addArchiveCommand(CommandLine& commandLine, ArchiveArguments& given,
                       std::string& archiveFile) {
    commandLine.addGlobalValue("--archive", archiveFile, "FILE", "a file name", kArchiveFileText);
    CLI::App& archive = commandLine.addCommand(
        "archive", kArchiveUsage,
        "Adds captures to the station's archive, lists, exports or removes its records, checks "
        "it.");
    // The option is accepted before and after the word `archive`, and both places write the same
    // variable.
    commandLine.addValue(archive, "--archive", archiveFile, "FILE", "a file name",
                         kArchiveFileText);
    commandLine.addValue(archive, "--from", given.from, "TIME", "a time", kFromText);
    commandLine.addValue(archive, "--to", given.to, "TIME", "a time", kToText);
    commandLine.addValue(archive, "--satellite", given.satellite, "A|B", "A or B", kSatelliteText);
    commandLine.addValue(archive, "--format", given.format, "FORMAT", "csv, jsonl or influx",
                         kFormatText);
    commandLine.addValue(archive, "-o", given.output, "FILE", "a file name", kExportOutputText);
    if (kUploadsBuilt) {
        commandLine.addValue(archive, "--influx", given.influx, "URL", "an InfluxDB write address",
                             "write the export to the InfluxDB at URL (/write?db=NAME or\n"
                             "/api/v2/write?org=ORG&bucket=BUCKET; the token from INFLUX_TOKEN\n"
                             "or conf.ini), in batches; what cannot be written now waits");
    }
    archive.add_flag("--decimal-comma", given.decimalComma, kDecimalCommaText);
    // Positional arguments are filled in the order they are added: the first word is the action
    // and the others go to `rest`. Neither is marked as required, so a bare `archive` passes the
    // parser and gets its message from `judge`.
    archive.add_option("ACTION", given.action, "add, sources, export, remove or check");
    archive.add_option("ARG", given.rest,
                       "add: the captures, decoded in the order given as one batch;\n"
                       "remove: the source, by its id or name as sources lists it");
}

// Settles on a file in three steps: the one named on the command line, the one from the settings,
// or an empty path with the reason in `off`. A named file skips the settings altogether, so it is
// used even with ARCHIVE=NO.
ArchivePlace archivePlace(const std::optional<std::string>& given) {
    if (given) {
        return ArchivePlace{*given, false, {}};
    }
    const Settings settings = loadSettings(platform::runningProgramDirectory(), {});
    const std::string path = archiveFile(settings);
    if (path.empty()) {
        return ArchivePlace{{},
                            false,
                            settings.archiveOn
                                ? "no data directory is known for the archive (set HOME or "
                                  "ARCHIVE_PATH in conf.ini)"
                                : "the archive is off (ARCHIVE=NO in conf.ini)"};
    }
    // The folder may be made only when ARCHIVE_PATH is not set and the default place is used. With
    // a configured path the flag is false, so a mistyped folder is not created.
    return ArchivePlace{path, settings.archivePath.empty(), {}};
}

int runArchive(const CLI::App& command, const ArchiveArguments& given, const ArchivePlace& place,
               std::ostream& out, std::ostream& err,
               const std::function<int(const std::string&)>& usageError,
               const std::function<int()>& outputFailed) {
    ExportOptions exportOptions;
    // Checked before the archive is opened, so a usage error never touches the file.
    if (const auto problem = judge(command, given, exportOptions)) {
        return usageError(*problem);
    }
    if (place.path.empty()) {
        err << "tarn-tlm: " << place.off << "; --archive FILE names one\n";
        return kExitFailure;
    }
    std::unique_ptr<archive::Archive> opened;
    try {
        opened = archive::openArchive(place.path, place.makeFolder);
    } catch (const archive::ArchiveError& error) {
        err << "tarn-tlm: " << error.what() << '\n';
        return kExitFailure;
    }
    archive::Archive& archive = *opened;
    const std::string& action = given.action;
    try {
        if (action == "add") {
            CaptureDecoder decoder;
            const auto result = archive::addCaptures(archive, given.rest, decoder, out, err);
            // One failed capture is enough for a failing exit code, even when the rest of the
            // batch was written.
            return result.written && result.failed == 0 ? kExitOk : kExitFailure;
        }
        if (action == "sources") {
            archive::writeSources(archive, out);
            // A write error may show only when the buffer is emptied, so the stream is flushed
            // before its state is tested.
            out.flush();
            return out ? kExitOk : outputFailed();
        }
        if (action == "export") {
            return runExport(archive, exportOptions, out, err, outputFailed);
        }
        if (action == "remove") {
            // `front` is valid because `judge` lets remove through only with exactly one argument.
            return archive::removeSourceCommand(archive, given.rest.front(), out, err)
                       ? kExitOk
                       : kExitFailure;
        }
        // Only check is left here, as `judge` has refused unknown actions. An action added there
        // needs its own branch above, or it would run the check.
        return archive::checkArchive(archive, out) ? kExitOk : kExitFailure;
    } catch (const archive::ArchiveError& error) {
        err << "tarn-tlm: " << error.what() << '\n';
        return kExitFailure;
    }
}

namespace {

// A live session waits this long for another writer's batch, then tries again with the next
// chunk of input, so that the connection is read on meanwhile.
constexpr int kLiveBusyMillis = 250;

// The clock handed to `LiveArchive`. It never runs backwards, so intervals measured with it are
// not upset when the system time is changed; its values are not dates.
std::int64_t steadyMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Throws no `ArchiveError` on: without a place, a path or an archive that opens, `live_` stays
// null, and the other methods then pass the records by or do nothing. The user is told of the last
// two cases, while a missing `place` is silent.
LiveRunArchive::LiveRunArchive(const std::optional<ArchivePlace>& place, const std::string& server,
                               std::int64_t startedMillis, std::ostream& err)
    : err_(err) {
    if (!place) {
        return;
    }
    if (place->path.empty()) {
        err_ << "tarn-tlm: " << place->off << "; the session is not archived\n";
        return;
    }
    try {
        archive::ArchiveOptions options;
        options.busyTimeoutMillis = kLiveBusyMillis;
        archive_ = archive::openArchive(place->path, place->makeFolder, options);
    } catch (const archive::ArchiveError& error) {
        err_ << "tarn-tlm: " << error.what() << "; the session is not archived\n";
        return;
    }
    archive::SourceInfo session;
    session.kind = archive::SourceKind::Live;
    session.name = server;
    session.startedMillis = startedMillis;
    // Made last, and only once the archive is open, so a set `live_` implies a set `archive_`. It
    // works on that archive, which must therefore stay open as long as it does.
    live_ = std::make_unique<archive::LiveArchive>(*archive_, session, steadyMillis);
}

// Defined here, where the included headers supply the complete types that the owning pointers need
// for deletion. It does not call `finish`, so the caller has to, or the last flush and the summary
// are missing.
LiveRunArchive::~LiveRunArchive() = default;

RecordSink& LiveRunArchive::sink(RecordSink& csv) {
    if (!live_) {
        return csv;
    }
    // The tee is stored in this object, so the returned reference is good only while the object
    // lives. A second call replaces the tee and ends the one handed out before.
    return tee_.emplace(csv, *live_);
}

void LiveRunArchive::afterInput() {
    if (live_) {
        // Records that cannot be written stay waiting in `live_`, so the call after the next input
        // tries them again.
        live_->flush();
        tellFailure();
    }
}

void LiveRunArchive::finish() {
    if (!live_) {
        return;
    }
    // The last attempt to write: whatever is still waiting after it is reported as not archived,
    // and the totals are read only afterwards.
    live_->flush();
    tellFailure();
    if (live_->waiting() != 0) {
        err_ << "tarn-tlm: " << archive_->path() << ": " << live_->waiting()
             << " records of the session could not be archived\n";
    }
    err_ << "tarn-tlm: " << archive::batchSummary(live_->totals()) << '\n';
}

// Needs a set `live_`, which both callers check. `takeNewFailure` reports a failure as new only
// once, so a lasting one does not repeat its message after every input, and `failure` is read only
// when it has said yes.
void LiveRunArchive::tellFailure() {
    if (live_->takeNewFailure()) {
        err_ << "tarn-tlm: " << *live_->failure()
             << "; the records wait and are archived once it can be written\n";
    }
}

}  // namespace tarn::cli
