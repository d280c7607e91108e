#pragma once

// tarn-tlm live: the CSV of a pass as it is received, from a TNC's KISS TCP server.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "live/server_address.h"

namespace tarn::cli {

inline constexpr const char* kLiveUsage =
    "       tarn-tlm live HOST:PORT [-o FILE] [--record CAPTURE] [--decimal-comma] "
    "[--reconnect]\n";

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

inline constexpr const char* kLiveOptionsHelp =
    "  -o FILE          (live) write the CSV to FILE as it goes; FILE is emptied first\n"
    "  --record CAPTURE (live) record what is received into the new capture file CAPTURE\n"
    "                   (an existing file is never replaced): every frame as it came, and\n"
    "                   before each frame stamped with its arrival a time-stamp frame of that\n"
    "                   moment, so that \"csv CAPTURE\" gives the same lines later. It is\n"
    "                   written after every frame and is a complete capture at every moment.\n"
    "  --reconnect      (live) when the server cannot be reached or the connection ends, try\n"
    "                   again after 1, 2, 4 ... up to 30 seconds, saying so on standard\n"
    "                   error; only Ctrl+C or SIGTERM end it then\n";

struct LiveOptions {
    // The server as the user wrote it, for the messages, and what it names.
    std::string serverText;
    ServerAddress server;
    std::optional<std::string> output;
    std::optional<std::string> recording;
    char decimalSeparator = '.';
    bool reconnect = false;
    // "--help" or "--version" among the arguments: shown instead of running.
    enum class Shown { Nothing, Help, Version } shown = Shown::Nothing;
};

// Reads the arguments of `live` (args[0] is "live"). Returns the usage error, if any.
std::optional<std::string> parseLiveArguments(const std::vector<std::string>& args,
                                              LiveOptions& options);

// Runs the live command; returns the exit status. A failed write to `out` ends it with the
// status that `outputFailed` returns (it tells the user why).
int runLive(const LiveOptions& options, std::ostream& out, std::ostream& err,
            const std::function<int()>& outputFailed);

}  // namespace tarn::cli
