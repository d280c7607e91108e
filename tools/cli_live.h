#pragma once

// tarn-tlm live: the CSV of a pass as it is received, from a TNC's KISS TCP server.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "live/server_address.h"
#include "tools/cli_archive.h"

namespace CLI {
class App;
}

namespace tarn::cli {

class CommandLine;

inline constexpr const char* kLiveUsage =
    "tarn-tlm live HOST:PORT [-o FILE] [--record CAPTURE] [--decimal-comma] [--reconnect] "
    "[--archive]";

inline constexpr const char* kLiveHelp =
    "  live     Connect to the KISS TCP server of a TNC (Dire Wolf, gr-satellites, a\n"
    "           soundmodem) at HOST:PORT (an IPv6 address in brackets: [::1]:8001) and write\n"
    "           the CSV of \"csv\" as the cycles complete: the header line at once, then each\n"
    "           record line as soon as its cycle is complete. A frame that the server sent\n"
    "           right after a time-stamp frame of its own keeps that stamp; any other is\n"
    "           stamped with the moment it arrived, as \"YYYY-MM-DD hh:mm:ss.mmm\" in UTC.\n"
    "           It ends when the server closes the connection, or on Ctrl+C or SIGTERM\n"
    "           (status 0 in all three cases, after the last line and the recording have\n"
    "           been written out).\n";

// The entries of live's options in tarn-tlm --help, each marked "(live)".
std::string liveOptionsHelp();

// The arguments of live as the command line holds them, before they are checked.
struct LiveArguments {
    std::string server;
    std::string output;
    std::string recording;
    bool decimalComma = false;
    bool reconnect = false;
    bool archive = false;
};

// Adds the command live to `commandLine`, reading its arguments into `given`.
void addLiveCommand(CommandLine& commandLine, LiveArguments& given);

struct LiveOptions {
    // The server as the user wrote it, for the messages, and what it names.
    std::string serverText;
    ServerAddress server;
    std::optional<std::string> output;
    std::optional<std::string> recording;
    char decimalSeparator = '.';
    bool reconnect = false;
    // The archive the session adds to; nothing: none.
    std::optional<ArchivePlace> archive;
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
