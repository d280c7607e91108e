/*
 * Parses the tarn-tlm command line, runs the command it names and turns the result into an exit
 * status. run wraps the caller's output stream so that the reason for a failed write is kept;
 * runCommand then registers the commands, parses the arguments and calls the function for the
 * chosen one. csv, summary and report share Options and decodeAll and differ in the sink that
 * receives the decoded cycles: a text writer, a sink that drops them, or a table. Results go to
 * `out` and messages to `err`, so that the output can be piped on unmixed.
 */
#include "tools/tlm_cli.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <streambuf>

#include "capture/capture_batch.h"
#include "decoding/capture_decoder.h"
#include "decoding/record_table.h"
#include "export/csv_format.h"
#include "export/output_file.h"
#include "export/record_formats.h"
#include "export/tlm_report.h"
#include "platform/file_system.h"
#include "settings/data_directory.h"
#include "settings/settings_file.h"
#include "tarn_version.h"
#include "tools/cli_archive.h"
#include "tools/cli_live.h"
#include "tools/cli_submit.h"
#include "tools/command_line.h"

namespace tarn::cli {

namespace {

// Each usage line serves twice: usageText lists it and addCommand receives it for its command.
constexpr const char* kCsvUsage =
    "tarn-tlm csv [-o FILE] [--decimal-comma] [--format csv|jsonl|influx] CAPTURE...";
constexpr const char* kSummaryUsage = "tarn-tlm summary CAPTURE...";
constexpr const char* kReportUsage = "tarn-tlm report [--record N] [--decimal-comma] CAPTURE...";

// The help is held in pieces, because helpText puts the texts of the live, archive and submit
// commands between this one and kHelpBatch.
constexpr const char* kHelp =
    "Decodes the telemetry beacon of TARN-6A and TARN-6B from KISS capture files, from\n"
    "SatNOGS frame lists, or live from the KISS TCP server of a TNC.\n"
    "\n"
    "Commands:\n"
    "  csv      Write every record of the captures as CSV, in the format of the window's\n"
    "           \"Write CSV File\": a header line \"UTC;\" and the 25 channel captions, then one\n"
    "           line per telemetry cycle, \";\" after every field, values as 0.00, CR LF.\n"
    "           There is no limit on the number of records.\n"
    "  summary  Count, per capture and in total, what the decoder found: bytes, frames, empty\n"
    "           frames, telemetry frames, time-stamp frames, records, incomplete cycles\n"
    "           dropped and frames longer than 512 bytes; for frame lists also the lines\n"
    "           decoded (frame-list lines) and the lines skipped (lines not understood).\n"
    "  report   Write the telemetry report of one record, the lines of the window's \"Write\n"
    "           TLM File\" when it shows that record: a title, a rule, an empty line and\n"
    "           channels 1 to 24 in pairs, in fixed columns, CR LF. The records are stored as\n"
    "           the window stores them, at most 1000.\n";

constexpr const char* kHelpBatch =
    "\n"
    "The captures are decoded in the order given, as one batch: a cycle that begins in one\n"
    "capture is completed by the next, and a time stamp read in one capture stamps the\n"
    "records of the next. Write \"--\" before a capture whose name begins with \"-\".\n"
    "\n"
    "A capture is a KISS capture or a frame list, as its start tells: a frame list (as the\n"
    "SatNOGS database exports them) has no KISS FEND byte in its first 4 KiB and, among its\n"
    "first five non-blank lines, one such as \"2026-11-30 21:04:07|86A240...\": the UTC\n"
    "reception time, \"|\" and the AX.25 frame in hexadecimal. Each line is decoded as a\n"
    "time stamp followed by its frame; lines of another shape are skipped and counted.\n"
    "A capture named \"-\" is standard input, and a named FIFO is read like a file, so\n"
    "\"nc localhost 8001 | tarn-tlm csv -\" decodes what a TNC sends. Directories and\n"
    "devices are refused.\n";

constexpr const char* kOutputText =
    "write the CSV to FILE instead of standard output; FILE is replaced\n"
    "only when it has been written completely, and never when it is one\n"
    "of the captures; \"-o -\" is standard output";
constexpr const char* kRecordNumberText =
    "report record N, counted from 1 in the order decoded (default 1)";
constexpr const char* kCapturesText =
    "KISS captures and frame lists, decoded in the order given as one\n"
    "batch; \"-\" is standard input";

constexpr const char* kHelpEnd =
    "\n"
    "Exit status: 0 on success, 1 when a capture could not be read or the output could not\n"
    "be written (the other captures are still decoded) or the record to report does not\n"
    "exist, 2 on a usage error. live: 1 when the server cannot be reached or the connection\n"
    "fails (without --reconnect), or the CSV or the recording cannot be written.\n";

// The checked form of GivenArguments, filled by commandOptions. A field whose option was not given
// keeps the default set here.
struct Options {
    std::string command;
    // Empty when -o was not given; runCsv treats that and the name "-" alike.
    std::optional<std::string> output;
    char decimalSeparator = '.';
    RecordFormat format = RecordFormat::Csv;
    // The record to report, counted from 1; a number too large for the type stays too large.
    long long record = 1;
    std::vector<std::string> captures;
};

// A whole number with an optional sign; a number beyond the range of long long saturates.
std::optional<long long> parseRecordNumber(const std::string& text) {
    // The sign is taken off by hand, because from_chars knows no plus, and the digits are then
    // read as a positive number.
    const bool negative = !text.empty() && text[0] == '-';
    const std::size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    long long value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    // Refuses an empty text, a lone sign and a second sign. Without the test for a second sign,
    // "--5" would reach from_chars as "-5" and be accepted.
    if (first == last || *first == '-' || *first == '+') {
        return std::nullopt;
    }
    const auto result = std::from_chars(first, last, value);
    // Tested before the error code: on overflow from_chars still moves past all the digits, so
    // twenty nines get through to the next test, while "12x" stops at the x and is refused.
    if (result.ptr != last) {
        return std::nullopt;
    }
    if (result.ec == std::errc::result_out_of_range) {
        // A huge number thus stays a valid number, which runReport then finds out of range, and is
        // no usage error. Its negation fits in the type too.
        value = std::numeric_limits<long long>::max();
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// A sink for a command that only counts.
class DiscardSink final : public RecordSink {
public:
    // Nothing is kept, because runSummary takes its numbers from the counters in each
    // CaptureReport.
    void addCycle(const BeaconCycle&) override {}
};

// The output name that stands for standard output.
constexpr const char* kStandardOutputName = "-";

std::string usageText() {
    std::string text = "Usage: ";
    // A command that is not built in puts a null pointer in the list, which the loop skips.
    for (const char* usage :
         {kCsvUsage, kSummaryUsage, kReportUsage, kLiveUsage,
          kArchiveBuilt ? kArchiveUsage : nullptr, kUploadsBuilt ? kSubmitUsage : nullptr}) {
        if (usage == nullptr) {
            continue;
        }
        text += usage;
        // Seven blanks are the width of "Usage: ", so the usages stand under each other; the last
        // indent serves the --help line.
        text += "\n       ";
    }
    return text + "tarn-tlm --help | --version\n";
}

int usageError(std::ostream& err, const std::string& message) {
    err << "tarn-tlm: " << message << '\n' << usageText();
    return kExitUsage;
}

// Standard output as the commands write it: each write is handed on to the stream buffer of
// the real output at once, and the errno of the first one that fails is kept, so that the
// user is told why ("No space left on device"), not only that.
class ReasonKeepingBuffer final : public std::streambuf {
public:
    // The target is borrowed and must outlive this object. No put area is set up, so single
    // characters arrive in overflow and blocks in xsputn, with nothing held back here.
    explicit ReasonKeepingBuffer(std::streambuf* target) : target_(target) {}

    // The system's reason for the first failed write, or "write failed" when it gave none.
    std::string reason() const {
        return error_ != 0 ? std::string(std::strerror(error_)) : std::string("write failed");
    }

protected:
    int_type overflow(int_type ch) override {
        // An eof argument carries no character to write, and any value other than eof reports
        // success.
        if (traits_type::eq_int_type(ch, traits_type::eof())) {
            return traits_type::not_eof(ch);
        }
        // Cleared first, so that an errno left by some earlier call is not taken for the reason of
        // this write. xsputn and sync do the same.
        errno = 0;
        const int_type put =
            target_ ? target_->sputc(traits_type::to_char_type(ch)) : traits_type::eof();
        keepReason(!traits_type::eq_int_type(put, traits_type::eof()));
        return put;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        errno = 0;
        const std::streamsize put = target_ ? target_->sputn(text, count) : 0;
        // A block taken only in part counts as a failure too.
        keepReason(put == count);
        return put;
    }
    int sync() override {
        errno = 0;
        // A stream without a buffer gives a null target, and each operation on it then fails
        // instead of dereferencing it.
        const int result = target_ ? target_->pubsync() : -1;
        keepReason(result == 0);
        return result;
    }

private:
    void keepReason(bool written) {
        // Only the first failure is recorded, as later ones may leave another errno. The separate
        // flag is needed because the first failure may have left errno at 0, which must not let a
        // later value in.
        if (!written && !failed_) {
            failed_ = true;
            error_ = errno;
        }
    }

    std::streambuf* target_;
    bool failed_ = false;
    int error_ = 0;
};

// Tells that standard output could not be written, and why when `out` knows it.
int outputFailed(std::ostream& err, const std::ostream& out) {
    // Inside run the stream has a ReasonKeepingBuffer. With another buffer, or none, the cast
    // gives null and the general text is printed.
    const auto* kept = dynamic_cast<const ReasonKeepingBuffer*>(out.rdbuf());
    err << "tarn-tlm: standard output: " << (kept ? kept->reason() : "write failed") << '\n';
    return kExitFailure;
}

// Writes the help or the version text; a text that could not be written all is a failure.
int show(const std::string& text, std::ostream& out, std::ostream& err) {
    out << text;
    // Flushed before the state is tested, since text held in a buffer further down may fail only
    // when it is passed on.
    out.flush();
    return out ? kExitOk : outputFailed(err, out);
}

std::string helpText() {
    // Starts with a std::string, so that each + that follows appends to it. A command that is not
    // built in adds an empty text.
    return usageText() + '\n' + kHelp + kLiveHelp + (kArchiveBuilt ? kArchiveHelp : "") +
           (kUploadsBuilt ? kSubmitHelp : "") + kHelpBatch + "\nOptions:\n" +
           optionHelp("-o FILE", kOutputText) + optionHelp("--record N", kRecordNumberText) +
           optionHelp("--decimal-comma", kDecimalCommaText) + liveOptionsHelp() +
#ifdef TARN_ARCHIVE
           archiveOptionsHelp() +
#endif
           optionHelp("--help", kHelpOptionText) +
           optionHelp("--version", kVersionOptionText) + kHelpEnd;
}

std::string versionText() {
    return std::string("tarn-tlm ") + kVersion + '\n';
}

// tarn-tlm's side of the batch: every capture that cannot be read is reported on `err`, and
// `afterCapture` is given each capture that could be opened, with its counts.
template <typename AfterCapture>
class CliBatch final : public BatchObserver {
public:
    // The stream is held by reference and must outlive the batch; the callback is moved in and
    // owned.
    CliBatch(std::ostream& err, AfterCapture afterCapture)
        : err_(err), afterCapture_(std::move(afterCapture)) {}

    bool beforeCapture(const std::string&) override { return true; }
    void afterCapture(const CaptureReport& report) override {
        // The error and the opened flag are tested independently: a capture that opens but fails
        // part way gets a message and still passes its counts on.
        if (report.error) {
            err_ << "tarn-tlm: " << report.path << ": " << report.error->description << '\n';
        }
        if (report.opened) {
            afterCapture_(report);
        }
    }

private:
    std::ostream& err_;
    AfterCapture afterCapture_;
};

// Decodes the captures in order into `sink` as one batch. Returns false when any capture
// could not be read.
template <typename AfterCapture>
bool decodeAll(const Options& options, CaptureDecoder& decoder, RecordSink& sink, std::ostream& err,
               AfterCapture afterCapture) {
    // The callback may refer to the caller's local variables, because the observer lives only
    // until this function returns.
    CliBatch observer(err, std::move(afterCapture));
    return decodeBatch(options.captures, decoder, sink, observer, CaptureSources::FilesAndStreams)
               .failed == 0;
}

int runCsv(const Options& options, std::ostream& out, std::ostream& err) {
    CaptureDecoder decoder;
    bool capturesRead = true;
    // Writes the whole output to the stream it is given and returns whether the writer succeeded.
    // A capture that could not be read is noted in capturesRead instead, so that it does not make
    // the writing count as failed and the records of the other captures are kept. One function
    // serves both the file and standard output.
    auto writeCsv = [&](std::ostream& stream) {
        RecordTextOptions textOptions;
        textOptions.decimalSeparator = options.decimalSeparator;
        textOptions.station = loadSettings(platform::runningProgramDirectory(), {}).stationCallsign;
        const auto writer = makeRecordTextWriter(options.format, stream, textOptions);
        writer->writeHeader();
        capturesRead =
            decodeAll(options, decoder, *writer, err, [&err](const CaptureReport& report) {
                // Goes to the error stream, because the output carries the records themselves.
                // runSummary prints the same hint among its counts.
                if (!report.hint.empty()) {
                    err << "tarn-tlm: " << report.path << ": " << report.hint << '\n';
                }
            });
        // The number is complete only now, after all captures have been decoded.
        if (writer->skipped() != 0) {
            err << "tarn-tlm: " << writer->skipped()
                << " records without a reception time left out (line protocol needs one)\n";
        }
        return writer->finish();
    };
    if (options.output && *options.output != kStandardOutputName) {
        // What cannot be written is told before the captures are read.
        if (const auto refused = checkOutputTarget(*options.output, options.captures)) {
            err << "tarn-tlm: " << *options.output << ": " << *refused << '\n';
            return kExitFailure;
        }
        const OutputResult written = writeOutputFile(*options.output, options.captures, writeCsv);
        if (written.outcome != OutputResult::Outcome::Written) {
            err << "tarn-tlm: " << *options.output << ": " << written.reason << '\n';
            return kExitFailure;
        }
    } else if (!writeCsv(out)) {
        return outputFailed(err, out);
    }
    // Complete output still ends with status 1 when one of the captures could not be read.
    return capturesRead ? kExitOk : kExitFailure;
}

void row(std::ostream& out, const char* name, std::uint64_t value) {
    // Columns are 2 + 27 + 14 = 43 characters wide; the longest caption, "incomplete cycles
    // dropped", has 25. setw holds for one item only, but left and right stay in force, so right
    // is set again before the number.
    out << "  " << std::left << std::setw(27) << name << std::right << std::setw(14) << value
        << '\n';
}

void printCounters(std::ostream& out, const DecodeCounters& c) {
    row(out, "bytes", c.bytes);
    row(out, "frames", c.frames);
    row(out, "empty frames", c.emptyFrames);
    row(out, "telemetry frames", c.telemetryFrames);
    row(out, "time-stamp frames", c.timeStampFrames);
    row(out, "records", c.records);
    row(out, "incomplete cycles dropped", c.droppedCycles);
    row(out, "frames over 512 bytes", c.longFrames);
}

void printListCounters(std::ostream& out, const FrameListCounters& c) {
    row(out, "frame-list lines", c.lines);
    row(out, "lines not understood", c.notUnderstood);
    row(out, "lines reordered", c.reordered);
}

int runSummary(const Options& options, std::ostream& out, std::ostream& err) {
    CaptureDecoder decoder;
    DiscardSink sink;
    DecodeCounters total;
    FrameListCounters listTotal;
    bool anyList = false;
    std::size_t files = 0;
    // The function passed in runs once for each capture that could be opened, in the order given.
    // It prints that capture's counts at once and adds them to the totals printed at the end.
    const bool allRead = decodeAll(options, decoder, sink, err, [&](const CaptureReport& report) {
        out << report.path << ":\n";
        printCounters(out, report.counters);
        total += report.counters;
        // The line counts have a meaning for frame lists only; one such capture is enough for the
        // total to show them too.
        if (report.format != CaptureFormat::Kiss) {
            printListCounters(out, report.frameList);
            listTotal += report.frameList;
            anyList = true;
        }
        if (!report.hint.empty()) {
            out << "  " << report.hint << '\n';
        }
        // Captures that could not be opened do not get here: of three names with one missing, the
        // total says "2 files".
        ++files;
    });
    out << "total (" << files << (files == 1 ? " file" : " files") << "):\n";
    printCounters(out, total);
    if (anyList) {
        printListCounters(out, listTotal);
    }
    out.flush();
    // A failed output is reported first; whether all captures were read matters only when the
    // counts were written.
    if (!out) {
        return outputFailed(err, out);
    }
    return allRead ? kExitOk : kExitFailure;
}

int runReport(const Options& options, std::ostream& out, std::ostream& err) {
    CaptureDecoder decoder;
    RecordTable records;
    // The table is the sink here, and nothing is printed for each capture, so the output holds the
    // report alone.
    const bool allRead = decodeAll(options, decoder, records, err, [](const CaptureReport&) {});
    const int count = records.recordCount();
    // Compared as long long, so that a saturated number is not narrowed. The cast to int further
    // down is reached only for 1 to count.
    if (options.record < 1 || options.record > count) {
        err << "tarn-tlm: record " << options.record << " is out of range: ";
        if (count == 0) {
            err << "the captures hold no records";
        } else {
            err << "the captures hold records 1 to " << count;
        }
        // Explains why a record that was decoded may still be missing: with 1000 stored, a request
        // for 1200 names the range 1 to 1000 and how many were left out.
        if (records.notStored() > 0) {
            err << " (the table is full: " << records.notStored() << " more were not stored)";
        }
        err << '\n';
        return kExitFailure;
    }
    const TlmRecord& record = records.entry(static_cast<int>(options.record));
    if (!writeTlmReport(out, reportValueTexts(record, options.decimalSeparator))) {
        return outputFailed(err, out);
    }
    return allRead ? kExitOk : kExitFailure;
}

// The arguments of csv, summary and report as the command line holds them.
struct GivenArguments {
    // The record number and the format stay text here; commandOptions converts them and words the
    // message when that fails.
    std::string output;
    std::string record;
    std::string format;
    bool decimalComma = false;
    // Shared by csv, summary and report, which all bind their CAPTURE argument to it; one command
    // is run, so their lists do not mix.
    std::vector<std::string> captures;
};

// Whether `command` has the option `name` and it was given.
bool isGiven(const CLI::App& command, const std::string& name) {
    // A null option means that the command has none of that name, as with --record for csv. This
    // lets commandOptions ask about each option without knowing which command it serves. The count
    // tells an option left out from one given an empty value.
    const CLI::Option* option = command.get_option_no_throw(name);
    return option != nullptr && option->count() > 0;
}

// The options of csv, summary or report from what was given; the usage error, if any.
std::optional<std::string> commandOptions(const CLI::App& command, const GivenArguments& arguments,
                                          Options& options) {
    options.command = command.get_name();
    if (isGiven(command, "-o")) {
        options.output = arguments.output;
    }
    // summary has no such flag, so the value stays false there and the decimal point is kept.
    if (arguments.decimalComma) {
        options.decimalSeparator = ',';
    }
    if (isGiven(command, "--format")) {
        const auto format = recordFormatNamed(arguments.format);
        if (!format) {
            return "option --format needs csv, jsonl or influx, not " + arguments.format;
        }
        options.format = *format;
    }
    if (isGiven(command, "--record")) {
        const auto number = parseRecordNumber(arguments.record);
        if (!number) {
            return "option --record needs a record number, not " + arguments.record;
        }
        options.record = *number;
    }
    options.captures = arguments.captures;
    // Checked last, so a bad --format or --record is reported before a missing capture.
    if (options.captures.empty()) {
        return "no capture file given";
    }
    return std::nullopt;
}

// The command the arguments ask for, writing to `out`; its exit status.
int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // The options registered below are bound to the local variables by reference, so these must
    // stay alive and in place until parse has filled them.
    CommandLine commandLine;
    GivenArguments arguments;
    CLI::App& csv = commandLine.addCommand(
        "csv", kCsvUsage,
        "Writes every record of the captures as CSV, the lines of the window's \"Write CSV "
        "File\".");
    commandLine.addValue(csv, "-o", arguments.output, "FILE", "a file name", kOutputText);
    csv.add_flag("--decimal-comma", arguments.decimalComma, kDecimalCommaText);
    commandLine.addValue(csv, "--format", arguments.format, "FORMAT", "csv, jsonl or influx",
                         kFormatText);
    csv.add_option("CAPTURE", arguments.captures, kCapturesText);

    CLI::App& summary = commandLine.addCommand(
        "summary", kSummaryUsage,
        "Counts, per capture and in total, what the decoder found in the captures.");
    summary.add_option("CAPTURE", arguments.captures, kCapturesText);

    CLI::App& report = commandLine.addCommand(
        "report", kReportUsage,
        "Writes the telemetry report of one record, the lines of the window's \"Write TLM "
        "File\".");
    commandLine.addValue(report, "--record", arguments.record, "N", "a record number",
                         kRecordNumberText);
    report.add_flag("--decimal-comma", arguments.decimalComma, kDecimalCommaText);
    report.add_option("CAPTURE", arguments.captures, kCapturesText);

    LiveArguments liveArguments;
    addLiveCommand(commandLine, liveArguments);
#ifdef TARN_ARCHIVE
    ArchiveArguments archiveArguments;
    std::string archiveFile;
    addArchiveCommand(commandLine, archiveArguments, archiveFile);
    // Reads archiveFile when it is called, not here, where it is still empty; it must therefore be
    // called after parse. An empty name is passed on as no name.
    const auto place = [&archiveFile] {
        return archivePlace(archiveFile.empty() ? std::nullopt
                                                : std::optional<std::string>(archiveFile));
    };
#endif

    // Declared outside the condition, because the code that runs submit further down needs it as
    // well.
    SubmitOptions submitOptions;
    if (kUploadsBuilt) {
        CLI::App& submit = commandLine.addCommand(
            "submit", kSubmitUsage,
            "Sends the satellites' frames of the captures to the SatNOGS database.");
        submit.add_flag("--dry-run", submitOptions.dryRun,
                        "print each request instead of sending it");
        submit.add_option("CAPTURE", submitOptions.captures, kCapturesText);
    }

    // Help, version and usage errors are answered in the switch and return there; only Run goes on
    // below it.
    const CommandLine::Outcome outcome = commandLine.parse(args);
    switch (outcome.kind) {
    case CommandLine::Outcome::Kind::UsageError:
        return usageError(err, outcome.problem);
    case CommandLine::Outcome::Kind::ShowVersion:
        return show(versionText(), out, err);
    case CommandLine::Outcome::Kind::ShowHelp:
        // Without a command the general help is shown, otherwise that command's own.
        return show(outcome.command != nullptr ? outcome.command->help() : helpText(), out, err);
    case CommandLine::Outcome::Kind::Run:
        break;
    }
    const CLI::App& command = *outcome.command;
#ifdef TARN_ARCHIVE
    if (command.get_name() == "archive") {
        return runArchive(
            command, archiveArguments, place(), out, err,
            [&](const std::string& problem) { return usageError(err, problem); },
            [&] { return outputFailed(err, out); });
    }
#endif
#ifdef TARN_UPLOADS
    if (command.get_name() == "submit") {
        // submit does not pass through commandOptions, so it needs its own test for captures, made
        // before the settings are loaded and a directory is created.
        if (submitOptions.captures.empty()) {
            return usageError(err, "no capture file given");
        }
        const Settings settings = loadSettings(platform::runningProgramDirectory(), {});
        const std::string data = dataDirectory();
        // Without a data directory nothing is created and the outbox path is passed on empty.
        if (!data.empty()) {
            platform::createDirectories(data);
        }
        return runSubmit(submitOptions, settings, data.empty() ? "" : data + "/outbox.sqlite", out,
                         err);
    }
#endif
    if (command.get_name() == "live") {
        LiveOptions options;
        if (const auto problem = liveOptions(command, liveArguments, options)) {
            return usageError(err, *problem);
        }
#ifdef TARN_ARCHIVE
        // Naming an archive file is enough to have one; the flag by itself leaves the name to
        // archivePlace.
        if (liveArguments.archive || !archiveFile.empty()) {
            options.archive = place();
        }
#endif
        return runLive(options, out, err, [&] { return outputFailed(err, out); });
    }
    // Only csv, summary and report are left, and they share one set of options.
    Options options;
    if (const auto problem = commandOptions(command, arguments, options)) {
        return usageError(err, *problem);
    }
    if (options.command == "csv") {
        return runCsv(options, out, err);
    }
    // summary is what remains once csv and report have been ruled out.
    return options.command == "report" ? runReport(options, out, err)
                                       : runSummary(options, out, err);
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Shares the buffer of `out` but not its stream object: failures set the state of `output`,
    // which is the stream the commands test.
    ReasonKeepingBuffer kept(out.rdbuf());
    std::ostream output(&kept);
    // A message flushes what was written before it, through the buffer that keeps the reason.
    std::ostream* const tied = err.tie();
    if (tied == &out) {
        err.tie(&output);
    }
    const int status = runCommand(args, output, err);
    // Hands on what is left before both local objects go away.
    output.flush();
    // Must be put back before returning: `err` belongs to the caller and would otherwise keep a
    // pointer to the local `output` after its end.
    err.tie(tied);
    return status;
}

}  // namespace tarn::cli
