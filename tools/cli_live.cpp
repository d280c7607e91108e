#include "tools/cli_live.h"

#include <array>
#include <cstdint>
#include <ostream>
#include <streambuf>

#include "decoding/capture_decoder.h"
#include "export/csv_format.h"
#include "export/output_file.h"
#include "live/live_recording.h"
#include "live/live_session.h"
#include "live/reconnect_delay.h"
#include "platform/append_file.h"
#include "platform/file_system.h"
#include "platform/stop_signals.h"
#include "platform/tcp_client.h"
#include "tools/command_line.h"
#include "tools/tlm_cli.h"

namespace tarn::cli {

namespace {

// The CSV file of -o as a stream: every write goes to the file at once, and the first
// failure is kept with its reason.
class AppendFileBuffer final : public std::streambuf {
public:
    explicit AppendFileBuffer(platform::AppendFile& file) : file_(file) {}

    const std::optional<platform::FileError>& error() const { return error_; }

protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) {
            return traits_type::not_eof(ch);
        }
        const char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        if (error_) {
            return 0;
        }
        error_ = file_.append(std::string_view(text, static_cast<std::size_t>(count)));
        return error_ ? 0 : count;
    }

private:
    platform::AppendFile& file_;
    std::optional<platform::FileError> error_;
};

void tell(std::ostream& err, const std::string& what, const std::string& reason) {
    err << "tarn-tlm: " << what << ": " << reason << '\n';
    err.flush();
}

// The connections of one run, one after the other while --reconnect asks for it.
class LiveRun {
public:
    LiveRun(const LiveOptions& options, LiveSession& session, CsvStreamWriter& writer,
            RecordingFile* recording, std::ostream& err, const platform::StopSignals& stop)
        : options_(options),
          session_(session),
          writer_(writer),
          recording_(recording),
          err_(err),
          stop_(stop) {}

    void setArchive(LiveRunArchive& archive) { archive_ = &archive; }

    enum class End { Stopped, Closed, ConnectionFailed, OutputFailed, RecordingFailed };

    End run() {
        for (;;) {
            auto attempt =
                platform::TcpConnection::connect(options_.server.host, options_.server.port, stop_);
            if (attempt.stopped) {
                return End::Stopped;
            }
            if (!attempt.connection) {
                if (!options_.reconnect) {
                    tell(err_, options_.serverText, attempt.reason);
                    return End::ConnectionFailed;
                }
                if (waitBeforeRetry(attempt.reason)) {
                    return End::Stopped;
                }
                continue;
            }
            delay_.reset();
            if (retrying_) {
                tell(err_, options_.serverText, "connected");
                retrying_ = false;
            }
            std::string reason;
            const End end = receiveAll(*attempt.connection, reason);
            if (end != End::Closed && end != End::ConnectionFailed) {
                return end;
            }
            if (!options_.reconnect) {
                if (end == End::ConnectionFailed) {
                    tell(err_, options_.serverText, reason);
                }
                return end;
            }
            if (waitBeforeRetry(end == End::Closed ? "the server closed the connection" : reason)) {
                return End::Stopped;
            }
        }
    }

private:
    // Says why and how long, then waits; true when a stop came meanwhile.
    bool waitBeforeRetry(const std::string& reason) {
        const int seconds = delay_.next();
        tell(err_, options_.serverText,
             reason + "; trying again in " + std::to_string(seconds) + " s");
        retrying_ = true;
        return stop_.waitFor(std::chrono::seconds(seconds));
    }

    End receiveAll(platform::TcpConnection& connection, std::string& reason) {
        session_.beginStream();
        for (;;) {
            const auto received = connection.receive(buffer_, stop_);
            switch (received.kind) {
            case platform::TcpConnection::Received::Kind::Stopped:
                return End::Stopped;
            case platform::TcpConnection::Received::Kind::Closed:
                return End::Closed;
            case platform::TcpConnection::Received::Kind::Failed:
                reason = received.reason;
                return End::ConnectionFailed;
            case platform::TcpConnection::Received::Kind::Bytes:
                break;
            }
            const std::uint64_t before = writer_.lines();
            session_.feed(std::span<const std::uint8_t>(buffer_.data(), received.count),
                          utcMillisNow());
            if (archive_ != nullptr) {
                archive_->afterInput();
            }
            if (writer_.lines() != before && !writer_.finish()) {
                return End::OutputFailed;
            }
            if (recording_ != nullptr && recording_->error()) {
                return End::RecordingFailed;
            }
        }
    }

    const LiveOptions& options_;
    LiveSession& session_;
    CsvStreamWriter& writer_;
    RecordingFile* recording_;
    std::ostream& err_;
    const platform::StopSignals& stop_;
    LiveRunArchive* archive_ = nullptr;
    ReconnectDelay delay_;
    bool retrying_ = false;
    std::array<std::uint8_t, 1 << 16> buffer_{};
};

}  // namespace

namespace {

constexpr const char* kLiveOutputText = "write the CSV to FILE as it goes; FILE is emptied first";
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
constexpr const char* kReconnectText =
    "when the server cannot be reached or the connection ends, try\n"
    "again after 1, 2, 4 ... up to 30 seconds, saying so on standard\n"
    "error; only Ctrl+C or SIGTERM end it then";

}  // namespace

std::string liveOptionsHelp() {
    const std::string live = "(live) ";
    return optionHelp("-o FILE", live + kLiveOutputText) +
           optionHelp("--record CAPTURE", live + kRecordingText) +
           optionHelp("--reconnect", live + kReconnectText) +
           optionHelp("--archive", live + kLiveArchiveText);
}

void addLiveCommand(CommandLine& commandLine, LiveArguments& given) {
    CLI::App& live = commandLine.addCommand(
        "live", kLiveUsage,
        "Writes the CSV of a pass as it is received from the KISS TCP server of a TNC.");
    commandLine.addValue(live, "-o", given.output, "FILE", "a file name", kLiveOutputText);
    commandLine.addValue(live, "--record", given.recording, "CAPTURE", "a file name",
                         kRecordingText);
    live.add_flag("--decimal-comma", given.decimalComma, kDecimalCommaText);
    live.add_flag("--reconnect", given.reconnect, kReconnectText);
    live.add_flag("--archive", given.archive, kLiveArchiveText);
    live.add_option("HOST:PORT", given.server,
                    "the server: a name or an address, \":\" and the port; an IPv6\n"
                    "address in brackets: [::1]:8001");
}

std::optional<std::string> liveOptions(const CLI::App& command, const LiveArguments& given,
                                       LiveOptions& options) {
    if (command.count("HOST:PORT") == 0) {
        return "no HOST:PORT given";
    }
    const auto server = parseServerAddress(given.server);
    if (!server) {
        return given.server + " is no HOST:PORT (a port of 1 to 65535 after the host)";
    }
    options.serverText = given.server;
    options.server = *server;
    if (command.count("-o") > 0) {
        options.output = given.output;
    }
    if (command.count("--record") > 0) {
        options.recording = given.recording;
    }
    options.decimalSeparator = given.decimalComma ? ',' : '.';
    options.reconnect = given.reconnect;
    return std::nullopt;
}

int runLive(const LiveOptions& options, std::ostream& out, std::ostream& err,
            const std::function<int()>& outputFailed) {
    // From here on Ctrl+C and SIGTERM end the run cleanly instead of the process at once.
    const platform::StopSignals stop;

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
    std::optional<platform::AppendFile> file;
    if (options.output) {
        auto opened =
            platform::AppendFile::open(*options.output, platform::AppendFile::Creation::EmptyOrNew);
        if (auto* error = std::get_if<platform::FileError>(&opened)) {
            tell(err, *options.output, error->description);
            return kExitFailure;
        }
        file.emplace(std::move(std::get<platform::AppendFile>(opened)));
    }
    std::optional<AppendFileBuffer> fileBuffer;
    std::optional<std::ostream> fileStream;
    if (file) {
        fileBuffer.emplace(*file);
        fileStream.emplace(&*fileBuffer);
    }
    std::ostream& csv = fileStream ? *fileStream : out;
    const auto csvFailed = [&] {
        if (fileBuffer) {
            tell(err, *options.output,
                 fileBuffer->error() ? fileBuffer->error()->description : "write failed");
            return kExitFailure;
        }
        return outputFailed();
    };

    CsvStreamWriter writer(csv, options.decimalSeparator);
    writer.writeHeader();
    if (!writer.finish()) {
        return csvFailed();
    }
    CaptureDecoder decoder;
    LiveRunArchive archive(options.archive, options.serverText, utcMillisNow(), err);
    LiveSession session(decoder, archive.sink(writer), recording ? &*recording : nullptr);
    LiveRun run(options, session, writer, recording ? &*recording : nullptr, err, stop);
    run.setArchive(archive);
    const LiveRun::End end = run.run();
    archive.finish();

    int status = end == LiveRun::End::ConnectionFailed ? kExitFailure : kExitOk;
    if (!writer.finish()) {
        status = csvFailed();
    }
    if (recording) {
        if (const auto error = recording->close()) {
            tell(err, *options.recording, error->description);
            status = kExitFailure;
        }
    }
    if (file) {
        if (const auto error = file->close(); error && status == kExitOk) {
            tell(err, *options.output, error->description);
            status = kExitFailure;
        }
    }
    return status;
}

}  // namespace tarn::cli
