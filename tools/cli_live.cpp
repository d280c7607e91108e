/*
 * Runs a live session: it reads bytes from a TNC over TCP or a serial port, decodes them, and
 * hands the records on as they come. addLiveCommand and liveOptions turn the command line into
 * checked LiveOptions; runLive opens the files, chains the record sinks and gives the loop to
 * LiveRun. LiveRun opens one LiveLink after another and feeds what each receives into the one
 * LiveSession, whose counters therefore span reconnects. After each decoded chunk the archive, the
 * output and the recording are looked at in that order. The final status is settled in runLive,
 * once the loop has ended and the files are closed.
 */
#include "tools/cli_live.h"
#include "settings/settings_file.h"
#include "tools/cli_submit.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <ostream>

#include "decoding/capture_decoder.h"
#include "export/csv_format.h"
#include "export/live_output_file.h"
#include "export/output_file.h"
#include "live/agw_reader.h"
#include "live/live_recording.h"
#include "live/live_session.h"
#include "live/live_status.h"
#include "live/reconnect_delay.h"
#include "platform/file_system.h"
#include "platform/serial_port.h"
#include "platform/stop_signals.h"
#include "platform/tcp_client.h"
#include "tools/command_line.h"
#include "tools/tlm_cli.h"

namespace tarn::cli {

namespace {

// Gives lines such as "tarn-tlm: localhost:8001: connected". The flush shows the message while the
// run goes on, even when `err` is a buffered stream.
void tell(std::ostream& err, const std::string& what, const std::string& reason) {
    err << "tarn-tlm: " << what << ": " << reason << '\n';
    err.flush();
}

// "tarn-tlm: listening to SOURCE - 6A: 12 records, 6B: 3 records, last frame 09:14:05".
void tellListening(std::ostream& err, const std::string& source, const LiveCounters& counters) {
    err << "tarn-tlm: " << listeningText(source, counters) << '\n';
    err.flush();
}

// Declared ahead because LiveLink::open returns it, while its definition holds a
// std::optional<LiveLink> and so needs the complete LiveLink first. For the same reason open is
// defined below both types.
struct LinkAttempt;

// One connection to the source, whichever kind it is.
class LiveLink {
public:
    // Idle means only that the wait ran out and the link is still usable; Closed, Failed and
    // Stopped end the use of this link in LiveRun::receiveAll. `count` matters for Bytes, `reason`
    // for Failed.
    enum class Kind { Bytes, Closed, Failed, Stopped, Idle };
    struct Received {
        Kind kind = Kind::Closed;
        std::size_t count = 0;
        std::string reason;
    };

    // Connects to `options`' source; an AGW server is asked for raw frames at once.
    static LinkAttempt open(const LiveOptions& options, const platform::StopSignals& stop);

    // The next bytes, or Idle when `wait` passed without any.
    Received receive(std::span<std::uint8_t> buffer, const platform::StopSignals& stop,
                     std::chrono::milliseconds wait) {
        // Exactly one of tcp_ and serial_ is set, since each constructor fills one of them;
        // without a TCP connection the serial port can be dereferenced unchecked.
        if (tcp_) {
            return received(tcp_->receive(buffer, stop, wait),
                            platform::TcpConnection::Received::Kind::Closed);
        }
        return received(serial_->receive(buffer, stop, wait),
                        platform::SerialPort::Received::Kind::Gone);
    }

private:
    // The link's result from a TCP connection's or a serial port's, whose kinds differ only in
    // the name of the end (`closed`: the server's Closed, the device's Gone).
    template <typename PlatformReceived>
    static Received received(const PlatformReceived& got, typename PlatformReceived::Kind closed) {
        using K = typename PlatformReceived::Kind;
        Received r;
        // Whatever is not one of the four kinds named here becomes Failed, so a new kind in a
        // platform class would end the connection as a failure until it gets a case of its own.
        r.kind = got.kind == K::Bytes     ? Kind::Bytes
                 : got.kind == closed     ? Kind::Closed
                 : got.kind == K::Stopped ? Kind::Stopped
                 : got.kind == K::Idle    ? Kind::Idle
                                          : Kind::Failed;
        r.count = got.count;
        r.reason = got.reason;
        return r;
    }

    // The constructors are private, so a link comes into being only through open, after the port
    // or connection has been made and, for AGW, the request has been sent.
    explicit LiveLink(platform::TcpConnection tcp) : tcp_(std::move(tcp)) {}
    explicit LiveLink(platform::SerialPort serial) : serial_(std::move(serial)) {}

    std::optional<platform::TcpConnection> tcp_;
    std::optional<platform::SerialPort> serial_;
};

// What LiveLink::open gave: a link, or none with `stopped` or the reason.
struct LinkAttempt {
    // Read in this order: `stopped` first, then whether `link` is set, and `reason` only when it
    // is not. The reason is copied over from the platform result even on success, so it does not
    // by itself tell of a failure.
    std::optional<LiveLink> link;
    bool stopped = false;
    std::string reason;
};

// Makes one attempt and does not retry; LiveRun::run decides about that. Opening a serial port
// takes no stop signal, so `stopped` stays false on that path, whereas a TCP connect can be broken
// off by one.
LinkAttempt LiveLink::open(const LiveOptions& options, const platform::StopSignals& stop) {
    LinkAttempt attempt;
    if (options.source.kind == LiveSource::Kind::Serial) {
        auto opened = platform::SerialPort::open(options.source.device, options.baud);
        attempt.reason = std::move(opened.reason);
        if (opened.port) {
            // The temporary is built here, inside a member, because std::optional::emplace could
            // not call the private constructor itself; it then only needs the public move
            // constructor.
            attempt.link.emplace(LiveLink(std::move(*opened.port)));
        }
        return attempt;
    }
    auto connected = platform::TcpConnection::connect(options.source.server.host,
                                                      options.source.server.port, stop);
    attempt.stopped = connected.stopped;
    attempt.reason = std::move(connected.reason);
    if (!connected.connection) {
        return attempt;
    }
    // The request has to go out before the link is handed over, as receiveAll only reads. A plain
    // KISS server is sent nothing.
    if (options.source.kind == LiveSource::Kind::Agw) {
        const auto request = agwRawFramesRequest();
        if (auto failed = connected.connection->send(request, stop)) {
            // A send can also fail because a stop came meanwhile. Asking the signals here makes
            // run() end quietly with Stopped instead of telling a connection failure or trying
            // again.
            attempt.stopped = stop.requested();
            attempt.reason = std::move(*failed);
            return attempt;
        }
    }
    attempt.link.emplace(LiveLink(std::move(*connected.connection)));
    return attempt;
}

// How often --verbose tells the counts.
constexpr std::chrono::minutes kVerboseEvery{1};

// The connections of one run, one after the other while --reconnect asks for it.
class LiveRun {
public:
    // Keeps references and plain pointers and owns none of these objects, so all of them must
    // outlive the run. `file` is null when the records go to standard output, `recording` is null
    // without --record.
    LiveRun(const LiveOptions& options, LiveSession& session, RecordTextWriter& writer,
            LiveOutputFile* file, RecordingFile* recording, std::ostream& err,
            const platform::StopSignals& stop)
        : options_(options),
          session_(session),
          writer_(writer),
          file_(file),
          recording_(recording),
          err_(err),
          stop_(stop) {}

    void setArchive(LiveRunArchive& archive) { archive_ = &archive; }
    void setPoll(std::function<void()> poll) { poll_ = std::move(poll); }

    // Closed and ConnectionFailed concern only the link, so --reconnect turns them into another
    // attempt and run() returns them only without it. The other three end the run in either case.
    enum class End { Stopped, Closed, ConnectionFailed, OutputFailed, RecordingFailed };

    // Each turn of the loop is one connection attempt and, when it succeeds, everything received
    // over it. A failed attempt and a lost connection both go through waitBeforeRetry, which is
    // also where a stop during the pause is noticed.
    End run() {
        for (;;) {
            auto attempt = LiveLink::open(options_, stop_);
            if (attempt.stopped) {
                return End::Stopped;
            }
            if (!attempt.link) {
                if (!options_.reconnect) {
                    tell(err_, options_.serverText, attempt.reason);
                    return End::ConnectionFailed;
                }
                if (waitBeforeRetry(attempt.reason)) {
                    return End::Stopped;
                }
                continue;
            }
            // A connection that was made starts the delays over: after failures that waited 1, 2
            // and 4 seconds, a later loss waits 1 second again.
            delay_.reset();
            connectedOnce_ = true;
            // "connected" is told only after a message about trying again, so a first attempt that
            // succeeds stays silent.
            if (retrying_) {
                tell(err_, options_.serverText, "connected");
                retrying_ = false;
            }
            std::string reason;
            const End end = receiveAll(*attempt.link, reason);
            // Stopped, OutputFailed and RecordingFailed leave here, before --reconnect is
            // considered, because a new connection would not help with any of them.
            if (end != End::Closed && end != End::ConnectionFailed) {
                return end;
            }
            if (!options_.reconnect) {
                // Only a failure has a reason to tell. A source that closed is an ordinary end
                // without --reconnect, and runLive gives it status 0.
                if (end == End::ConnectionFailed) {
                    tell(err_, options_.serverText, reason);
                }
                return end;
            }
            if (waitBeforeRetry(end == End::Closed ? closedText() : reason)) {
                return End::Stopped;
            }
        }
    }

    // True once a connection was made.
    bool connectedOnce() const { return connectedOnce_; }
    // True once the failure of the file of -o was told.
    bool fileFailureTold() const { return fileFailureTold_; }

private:
    std::string closedText() const {
        return options_.source.kind == LiveSource::Kind::Serial
                   ? "the device is gone"
                   : "the server closed the connection";
    }

    // Says why and how long, then waits; true when a stop came meanwhile.
    bool waitBeforeRetry(const std::string& reason) {
        // next() moves the delay on, so it is called once for each wait and its value is used for
        // both the message and the pause.
        const int seconds = delay_.next();
        tell(err_, options_.serverText,
             reason + "; trying again in " + std::to_string(seconds) + " s");
        retrying_ = true;
        return stop_.waitFor(std::chrono::seconds(seconds));
    }

    // With --verbose, the counts once a minute.
    void tellCountsWhenDue() {
        if (!options_.verbose) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextCounts_) {
            // The next minute counts from now and not from the missed due time, so late counts do
            // not bunch up: due at 60 s but told at 63 s, they come again at 123 s.
            nextCounts_ = now + kVerboseEvery;
            tellListening(err_, options_.serverText, session_.counters());
        }
    }

    // A failed write to the file of -o is told once, and the session goes on with its
    // recording, archive and uploads; standard output that fails ends it. Returns whether
    // it goes on.
    bool goOnWithoutFile() {
        // Without a file the writer writes to standard output, and its failure has to end the run.
        // With one, this is reached again for later chunks whose write fails, and fileFailureTold_
        // keeps the message to one; runLive reads the same flag so as not to repeat it at the end.
        if (file_ == nullptr) {
            return false;
        }
        if (!fileFailureTold_) {
            tell(err_, *options_.output, file_->failureText());
            fileFailureTold_ = true;
        }
        return true;
    }

    // Reads one connection to its end. `reason` is filled only when ConnectionFailed is returned.
    // The session and the AGW reader outlive the connection, so both are told of the new stream
    // before its first bytes.
    End receiveAll(LiveLink& link, std::string& reason) {
        session_.beginStream();
        agw_.begin();
        nextCounts_ = std::chrono::steady_clock::now() + kVerboseEvery;
        for (;;) {
            // The wait ends when the next counts are due, so --verbose speaks even while nothing
            // is received. Without --verbose it is -1, which the next check treats as longer than
            // any limit.
            auto wait = options_.verbose ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                               nextCounts_ - std::chrono::steady_clock::now())
                                         : std::chrono::milliseconds(-1);
            // Caps the wait so that poll_ gets its turn on a silent link: with 40 s left until the
            // counts the wait becomes 1 s, with 300 ms left it stays 300 ms.
            if (poll_ && (wait.count() < 0 || wait > std::chrono::seconds(1))) {
                wait = std::chrono::seconds(1);
            }
            const auto received = link.receive(buffer_, stop_, wait);
            switch (received.kind) {
            case LiveLink::Kind::Stopped:
                return End::Stopped;
            case LiveLink::Kind::Closed:
                return End::Closed;
            case LiveLink::Kind::Failed:
                reason = received.reason;
                return End::ConnectionFailed;
            case LiveLink::Kind::Idle:
                tellCountsWhenDue();
                if (poll_) {
                    poll_();
                }
                continue;
            case LiveLink::Kind::Bytes:
                break;
            }
            // The line count before decoding shows below whether this chunk completed any record.
            // Many chunks hold only part of a cycle, and for them the output is not touched.
            const std::uint64_t before = writer_.lines();
            // Only the first received.count bytes belong to this chunk; the rest of buffer_ may
            // still hold an earlier one.
            const std::span<const std::uint8_t> bytes(buffer_.data(), received.count);
            if (options_.source.kind == LiveSource::Kind::Agw) {
                // An AGW stream that can no longer be read counts as a failed connection, so with
                // --reconnect a fresh connection is tried instead of ending the run.
                if (auto broken = feedAgwToSession(agw_, bytes, session_, utcMillisNow())) {
                    reason = *broken;
                    return End::ConnectionFailed;
                }
            } else {
                session_.feed(bytes, utcMillisNow());
            }
#ifdef TARN_ARCHIVE
            // Comes before the check of the output, so that this chunk's records are handed to the
            // archive even when standard output fails and ends the run just below.
            if (archive_ != nullptr) {
                archive_->afterInput();
            }
#endif
            // The order of the conditions matters: finish() runs only when lines were added, and
            // goOnWithoutFile(), which may tell the failure, only when finish() failed.
            if (writer_.lines() != before && !writer_.finish() && !goOnWithoutFile()) {
                return End::OutputFailed;
            }
            // The session writes the recording while it is fed, so an error shows up here after
            // the chunk. Unlike a failed file of -o, it ends the run.
            if (recording_ != nullptr && recording_->error()) {
                return End::RecordingFailed;
            }
            tellCountsWhenDue();
            if (poll_) {
                poll_();
            }
        }
    }

    const LiveOptions& options_;
    LiveSession& session_;
    RecordTextWriter& writer_;
    LiveOutputFile* file_;
    bool fileFailureTold_ = false;
    // Called after every chunk and at least every second while the TNC is silent (uploads).
    std::function<void()> poll_;
    RecordingFile* recording_;
    std::ostream& err_;
    const platform::StopSignals& stop_;
    LiveRunArchive* archive_ = nullptr;
    ReconnectDelay delay_;
    bool retrying_ = false;
    bool connectedOnce_ = false;
    AgwReader agw_;
    // Set anew for each connection, so the minute of --verbose starts again after a reconnect.
    std::chrono::steady_clock::time_point nextCounts_;
    // Takes up to 65536 bytes a chunk. It lies inside LiveRun, which runLive keeps on the stack.
    std::array<std::uint8_t, 1 << 16> buffer_{};
};

}  // namespace

namespace {

constexpr const char* kLiveOutputText =
    "write the records to FILE as they come; an existing FILE stays as it\n"
    "was until the first record, which replaces its content";
constexpr const char* kAppendText =
    "add the records after those of the existing FILE of -o, the header\n"
    "only into an empty or new one; a FILE that does not begin as the\n"
    "format (--format) does, or whose last line is not complete, is refused";
constexpr const char* kRecordingText =
    "record what is received into the new capture file CAPTURE\n"
    "(an existing file is never replaced): every frame as it came, and\n"
    "before each frame stamped with its arrival a time-stamp frame of that\n"
    "moment, so that \"csv CAPTURE\" gives the same lines later. It is\n"
    "written after every frame and is a complete capture at every moment.";
constexpr const char* kLiveArchiveText =
    "add the session's records to the archive (that of conf.ini, or\n"
    "FILE of tarn-tlm --archive FILE, which asks for it too), each\n"
    "chunk received as it is decoded";
constexpr const char* kBaudText =
    "the speed of a serial SOURCE in bits per second: 1200, 2400, 4800,\n"
    "9600 (the default), 19200, 38400, 57600, 115200 or 230400";
constexpr const char* kVerboseText =
    "tell the counts on standard error every minute, as at the end";
constexpr const char* kSourceText =
    "the TNC: HOST:PORT or kiss:HOST:PORT (KISS over TCP), agw:HOST:PORT\n"
    "(AGW over TCP), or a serial device such as /dev/ttyUSB0 or COM3; a\n"
    "HOST is a name or an address, an IPv6 address in brackets: [::1]:8001";
constexpr const char* kReconnectText =
    "when the server cannot be reached or the connection ends, try\n"
    "again after 1, 2, 4, then 5 seconds, saying so on standard\n"
    "error; only Ctrl+C or SIGTERM end it then";

}  // namespace

// Uses the same texts as addLiveCommand, so a change to one of the constants shows in both helps.
// --archive is listed only in a build that has the archive.
std::string liveOptionsHelp() {
    const std::string live = "(live) ";
    return optionHelp("--baud N", live + kBaudText) +
           optionHelp("-o FILE", live + kLiveOutputText) +
           optionHelp("--append", live + kAppendText) +
           optionHelp("--record CAPTURE", live + kRecordingText) +
           optionHelp("--reconnect", live + kReconnectText) +
           optionHelp("--verbose", live + kVerboseText) +
           (kArchiveBuilt ? optionHelp("--archive", live + kLiveArchiveText) : std::string());
}

// The parser keeps references to the fields of `given`, which must therefore live until parsing is
// done. Values such as the speed and the format arrive as plain text and are checked in
// liveOptions.
void addLiveCommand(CommandLine& commandLine, LiveArguments& given) {
    CLI::App& live = commandLine.addCommand(
        "live", kLiveUsage,
        "Writes the CSV of a pass as it is received from a TNC: KISS over TCP, AGW over TCP or a "
        "serial KISS TNC.");
    commandLine.addValue(live, "--baud", given.baud, "N", "a speed", kBaudText);
    commandLine.addValue(live, "-o", given.output, "FILE", "a file name", kLiveOutputText);
    live.add_flag("--append", given.append, kAppendText);
    commandLine.addValue(live, "--record", given.recording, "CAPTURE", "a file name",
                         kRecordingText);
    live.add_flag("--decimal-comma", given.decimalComma, kDecimalCommaText);
    live.add_flag("--reconnect", given.reconnect, kReconnectText);
    live.add_flag("--verbose", given.verbose, kVerboseText);
    // Options the build cannot serve are not registered at all, so using them is an unknown option
    // for the parser. liveOptions has to allow for their absence.
    if (kArchiveBuilt) {
        live.add_flag("--archive", given.archive, kLiveArchiveText);
    }
    commandLine.addValue(live, "--format", given.format, "FORMAT", "csv, jsonl or influx",
                         "write the records as csv (the default), jsonl or influx");
    if (kUploadsBuilt) {
        commandLine.addValue(live, "--influx", given.influx, "URL", "an InfluxDB write address",
                             "write the records to the InfluxDB at URL too, in batches\n"
                             "(the token from INFLUX_TOKEN or conf.ini)");
        commandLine.addValue(live, "--mqtt", given.mqtt, "URL", "mqtt://HOST[:PORT]/TOPIC",
                             "publish each record's JSON to TOPIC/TARN-6A or TOPIC/TARN-6B");
        live.add_flag("--submit", given.submit,
                      "send the satellites' frames to the SatNOGS database as the\n"
                      "station of conf.ini");
    }
    // Not marked as required, so the parser accepts a command without it; liveOptions reports the
    // missing SOURCE.
    live.add_option("SOURCE", given.server, kSourceText);
}

// Stops at the first error, when `options` may be partly filled, so it should not be used then.
// Fields whose option was not given keep their defaults. `options.archive` is not set here; that
// is left to the caller.
std::optional<std::string> liveOptions(const CLI::App& command, const LiveArguments& given,
                                       LiveOptions& options) {
    if (command.count("SOURCE") == 0) {
        return "no SOURCE given";
    }
    const auto source = parseLiveSource(given.server);
    if (!source) {
        return given.server +
               " is no SOURCE (HOST:PORT with a port of 1 to 65535, kiss:HOST:PORT, "
               "agw:HOST:PORT or a serial device)";
    }
    options.serverText = given.server;
    options.source = *source;
    if (command.count("--baud") > 0) {
        std::uint32_t baud = 0;
        const char* end = given.baud.data() + given.baud.size();
        const auto [at, error] = std::from_chars(given.baud.data(), end, baud);
        // The whole text must be a number: "9600x" stops before the end, an empty text or "-1"
        // does not parse, and a value too large for 32 bits gives an error. A number that parses
        // must also be a known speed, so 9601 is refused.
        if (error != std::errc{} || at != end || !platform::isSerialSpeed(baud)) {
            return given.baud + " is no serial port speed (1200 to 230400, such as 9600)";
        }
        if (source->kind != LiveSource::Kind::Serial) {
            return "--baud is for a serial SOURCE only";
        }
        options.baud = baud;
    }
    options.verbose = given.verbose;
    if (command.count("-o") > 0) {
        options.output = given.output;
    }
    // Looks at options.output, so it must come after -o has been taken over.
    if (given.append && !options.output) {
        return "--append needs -o FILE";
    }
    options.append = given.append;
    if (command.count("--record") > 0) {
        options.recording = given.recording;
    }
    options.decimalSeparator = given.decimalComma ? ',' : '.';
    options.reconnect = given.reconnect;
    if (command.count("--format") > 0) {
        const auto format = recordFormatNamed(given.format);
        if (!format) {
            return "option --format needs csv, jsonl or influx, not " + given.format;
        }
        options.format = *format;
    }
    // CLI11's count() throws for an option that was never added, as in a build without uploads.
    // The lookup that does not throw has to come first.
    if (command.get_option_no_throw("--influx") != nullptr && command.count("--influx") > 0) {
        options.uplinks.influx = given.influx;
    }
    if (command.get_option_no_throw("--mqtt") != nullptr && command.count("--mqtt") > 0) {
        options.uplinks.mqtt = given.mqtt;
    }
    options.uplinks.submit = given.submit;
    return std::nullopt;
}

// Everything that can be refused is settled before the first connection: the file names, the
// recording, the file of -o, the header on standard output and the upload options. After the loop
// the sinks are finished before the files are closed.
int runLive(const LiveOptions& options, std::ostream& out, std::ostream& err,
            const std::function<int()>& outputFailed) {
    // From here on Ctrl+C and SIGTERM end the run cleanly instead of the process at once.
    const platform::StopSignals stop;

    // Checked before either file is opened, since creating the recording would already change what
    // is there. The names are compared as well as the files, because a file that does not exist
    // yet has no identity to compare.
    if (options.output && options.recording &&
        (*options.output == *options.recording ||
         platform::isSameFile(*options.output, *options.recording))) {
        tell(err, *options.output, kIsTheCaptureFile);
        return kExitFailure;
    }
    std::optional<RecordingFile> recording;
    if (options.recording) {
        auto created = RecordingFile::create(*options.recording);
        if (auto* error = std::get_if<platform::FileError>(&created)) {
            tell(err, *options.recording, error->description);
            return kExitFailure;
        }
        recording.emplace(std::move(std::get<RecordingFile>(created)));
    }
    std::optional<LiveOutputFile> file;
    if (options.output) {
        auto opened = LiveOutputFile::open(
            *options.output,
            options.append ? LiveOutputFile::Mode::Append : LiveOutputFile::Mode::Replace,
            options.format);
        if (const auto* reason = std::get_if<std::string>(&opened)) {
            tell(err, *options.output, *reason);
            return kExitFailure;
        }
        file.emplace(std::move(std::get<LiveOutputFile>(opened)));
    }

    const Settings settings = loadSettings(platform::runningProgramDirectory(), {});
    RecordTextOptions textOptions;
    textOptions.decimalSeparator = options.decimalSeparator;
    textOptions.station = settings.stationCallsign;
    textOptions.source = "live";
    const auto written =
        makeRecordTextWriter(options.format, file ? file->stream() : out, textOptions);
    RecordTextWriter& writer = *written;
    // Standard output gets the header at once; the file with the first record line, so that a
    // session without records leaves an old file as it was.
    if (!file || file->wantsHeader()) {
        writer.writeHeader();
    }
    // Sends the header out at once and finds an unwritable standard output before any connection
    // is made.
    if (!file && !writer.finish()) {
        return outputFailed();
    }
    CaptureDecoder decoder;
    // The sink that the session will write to. Uploads and the archive each wrap the one before,
    // so with both the records go through the archive's sink, then the uploads' sink, to the
    // writer.
    RecordSink* records = &writer;
#ifdef TARN_UPLOADS
    std::unique_ptr<LiveUplinks> uplinks;
    if (LiveUplinks::wanted(options.uplinks)) {
        std::optional<std::string> problem;
        uplinks = std::make_unique<LiveUplinks>(options.uplinks, settings, err, problem);
        // An unusable upload option ends the command here as a usage error, before a connection is
        // made.
        if (problem) {
            err << "tarn-tlm: " << *problem << '\n';
            return kExitUsage;
        }
        records = &uplinks->sink(writer);
        decoder.setFrameTap(uplinks->frames());
    }
#endif
#ifdef TARN_ARCHIVE
    LiveRunArchive archive(options.archive, options.serverText, utcMillisNow(), err);
    records = &archive.sink(*records);
#endif
    LiveSession session(decoder, *records, recording ? &*recording : nullptr);
    // Declared last, and so destroyed first, because it refers to the session, the writer, the
    // files and, through the poll function, the uploads.
    LiveRun run(options, session, writer, file ? &*file : nullptr,
                recording ? &*recording : nullptr, err, stop);
#ifdef TARN_ARCHIVE
    run.setArchive(archive);
#endif
#ifdef TARN_UPLOADS
    if (uplinks) {
        run.setPoll([&uplinks] { uplinks->poll(); });
    }
#endif
    const LiveRun::End end = run.run();
#ifdef TARN_ARCHIVE
    archive.finish();
#endif
#ifdef TARN_UPLOADS
    if (uplinks) {
        uplinks->finish();
    }
#endif
    // A run that never got a connection has heard nothing, and the summary is left out.
    if (run.connectedOnce()) {
        tellListening(err, options.serverText, session.counters());
    }

    // Only a failed connection sets a failure here. OutputFailed and RecordingFailed get their
    // status from the checks of the writer and the recording that follow.
    int status = end == LiveRun::End::ConnectionFailed ? kExitFailure : kExitOk;
    if (!file) {
        if (!writer.finish()) {
            status = outputFailed();
        }
    } else if (file->failed() || (writer.lines() > 0 && !writer.finish())) {
        if (!run.fileFailureTold()) {
            tell(err, *options.output, file->failureText());
        }
        status = kExitFailure;
    }
    if (recording) {
        if (const auto error = recording->close()) {
            tell(err, *options.recording, error->description);
            status = kExitFailure;
        }
    }
    if (file) {
        // The file is closed whatever the status, but its error is told only when nothing before
        // it has failed.
        if (const auto error = file->close(); error && status == kExitOk) {
            tell(err, *options.output, error->description);
            status = kExitFailure;
        }
    }
    return status;
}

}  // namespace tarn::cli
