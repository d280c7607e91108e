#pragma once

// tarn-tlm live: the CSV of a pass as it is received from a TNC: KISS over TCP, AGW over TCP
// or KISS on a serial port.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "export/record_formats.h"
#include "live/live_source.h"
#include "tools/cli_archive.h"
#include "tools/live_uplinks.h"

namespace CLI {
class App;
}

namespace tarn::cli {

class CommandLine;

inline constexpr const char* kLiveUsage =
    "tarn-tlm live SOURCE [--baud N] [-o FILE [--append]] [--record CAPTURE] "
    "[--decimal-comma] [--reconnect]\n"
    "                [--verbose] [--archive] [--format csv|jsonl|influx] [--influx URL]\n"
    "                [--mqtt URL] [--submit]";

inline constexpr const char* kLiveHelp =
    "  live     Receive from a TNC and write the CSV of \"csv\" as the cycles complete.\n"
    "           SOURCE is one of: HOST:PORT or kiss:HOST:PORT, a KISS TCP server (Dire\n"
    "           Wolf's port 8001, gr-satellites; an IPv6 address in brackets: [::1]:8001);\n"
    "           agw:HOST:PORT, an AGW server (Dire Wolf's port 8000, a soundmodem, AGWPE);\n"
    "           a serial device (/dev/ttyUSB0, /dev/pts/3; COM3 on Windows), a KISS TNC at\n"
    "           --baud N bits per second (9600 unless given), 8N1, no flow control.\n"
    "           The CSV is written as the cycles complete: the header line at once, then each\n"
    "           record line as soon as its cycle is complete; into -o FILE the header comes\n"
    "           with the first record line. A write to FILE that fails (a full disk) is told,\n"
    "           FILE is cut back to its last whole line, and the session goes on without it,\n"
    "           with its recording and archive, ending with status 1. A frame that the\n"
    "           server sent right after a time-stamp frame of its own keeps that stamp; any\n"
    "           other is stamped with the moment it arrived, as \"YYYY-MM-DD hh:mm:ss.mmm\"\n"
    "           in UTC.\n"
    "           It ends when the server closes the connection or the serial device goes\n"
    "           away, or on Ctrl+C or SIGTERM (status 0 in all these cases, after the last\n"
    "           line and the recording have been written out). At the end it writes to\n"
    "           standard error what it heard: \"listening to SOURCE - 6A: 12 records, 6B: 3\n"
    "           records, last frame 09:14:05\" (UTC), with --verbose also every minute.\n";

// The entries of live's options in tarn-tlm --help, each marked "(live)".
std::string liveOptionsHelp();

// The arguments of live as the command line holds them, before they are checked.
struct LiveArguments {
    std::string server;
    std::string output;
    bool append = false;
    std::string recording;
    std::string baud;
    bool decimalComma = false;
    bool reconnect = false;
    bool archive = false;
    bool verbose = false;
    std::string format;
    std::string influx;
    std::string mqtt;
    bool submit = false;
};

// Adds the command live to `commandLine`, reading its arguments into `given`.
void addLiveCommand(CommandLine& commandLine, LiveArguments& given);

struct LiveOptions {
    // The source as the user wrote it, for the messages, and what it names.
    std::string serverText;
    LiveSource source;
    // The speed of a serial source, in bits per second.
    std::uint32_t baud = 9600;
    std::optional<std::string> output;
    // Add the records to the existing file of `output` instead of replacing it.
    bool append = false;
    std::optional<std::string> recording;
    char decimalSeparator = '.';
    bool reconnect = false;
    // The archive the session adds to; nothing: none.
    std::optional<ArchivePlace> archive;
    bool verbose = false;
    RecordFormat format = RecordFormat::Csv;
    // Where the records and frames are sent besides.
    UplinkOptions uplinks;
};

// The options of live from what `command` (live, parsed) was given; returns the usage error,
// if any.
std::optional<std::string> liveOptions(const CLI::App& command, const LiveArguments& given,
                                       LiveOptions& options);

// Runs the live command; returns the exit status. A failed write to `out` ends it with the
// status that `outputFailed` returns (it tells the user why).
int runLive(const LiveOptions& options, std::ostream& out, std::ostream& err,
            const std::function<int()>& outputFailed);

}  // namespace tarn::cli
