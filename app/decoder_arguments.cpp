#include "app/decoder_arguments.h"

#include <cerrno>
#include <cstring>

#include "tarn_version.h"

namespace tarn {

DecoderArguments parseDecoderArguments(std::span<const std::string> args) {
    DecoderArguments parsed;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            parsed.action = DecoderArguments::Action::ShowHelp;
            return parsed;
        } else if (arg == "--version") {
            parsed.action = DecoderArguments::Action::ShowVersion;
            return parsed;
        } else {
            parsed.action = DecoderArguments::Action::UsageError;
            parsed.problem = "unknown option " + arg;
            return parsed;
        }
    }
    return parsed;
}

std::string decoderUsage() {
    return "Usage: tarn-decoder [FILE...]\n"
           "       tarn-decoder --help | --version\n";
}

std::string decoderHelp() {
    return decoderUsage() +
           "\n"
           "Shows, charts and exports the telemetry beacon of TARN-6A and TARN-6B.\n"
           "\n"
           "The FILEs, KISS captures (.kss) or SatNOGS frame lists, are decoded at start-up as\n"
           "one batch, in name order, as if they had been chosen with File > Open Kissfile.\n"
           "Write \"--\" before a file whose name begins with \"-\". The options of the Qt\n"
           "toolkit (-platform, -style, ...) are understood as well.\n"
           "\n"
           "Options:\n"
           "  --help     show this help and exit\n"
           "  --version  show the version and exit\n"
           "\n"
           "Exit status: 0 when the program ends, 2 on a usage error.\n";
}

std::string decoderVersion() {
    return std::string("tarn-decoder ") + kVersion + '\n';
}

int showDecoderText(const std::string& text, std::FILE* out, std::FILE* err) {
    errno = 0;
    const bool written =
        std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
    if (written) {
        return 0;
    }
    const int reason = errno;
    std::fprintf(err, "tarn-decoder: standard output: %s\n",
                 reason != 0 ? std::strerror(reason) : "write failed");
    return 1;
}

int decoderUsageError(const std::string& problem, std::FILE* err) {
    std::fprintf(err, "tarn-decoder: %s\n%s", problem.c_str(), decoderUsage().c_str());
    return kDecoderUsageExit;
}

}  // namespace tarn
