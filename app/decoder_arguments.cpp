/*
 * Reads tarn-decoder's command line and produces the texts and exit statuses that answer it.
 * Parsing first gives all arguments to Qt's parser at once; when that fails, or help or version is
 * asked for, a second reading from left to right finds the option that decides. File names pass
 * through the parser as Latin-1 text, so their bytes survive unchanged, and become full paths only
 * in startUpFiles. The text functions write to the streams they are given and return the exit
 * status.
 */
#include "app/decoder_arguments.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tarn_version.h"

namespace tarn {

namespace {

using namespace Qt::StringLiterals;

// The arguments as text of one character a byte: the options are ASCII, and the files come
// back from the parser as the bytes they were, whatever their encoding.
QString byteText(const std::string& arg) {
    // Latin-1 maps each byte 0 to 255 to the character of the same number, so textBytes can undo
    // this exactly: the byte 0xE9 becomes U+00E9 and then 0xE9 again. Decoding as UTF-8 would lose
    // bytes that are not valid UTF-8.
    return QString::fromLatin1(arg.data(), static_cast<qsizetype>(arg.size()));
}

std::string textBytes(const QString& text) {
    return text.toLatin1().toStdString();
}

// tarn-decoder's options in Qt's parser.
class DecoderParser {
public:
    DecoderParser() {
        // Makes "-help" the option "help"; by default Qt would read it as the short options h, e,
        // l and p.
        parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser_.addOption(help_);
        parser_.addOption(version_);
        parser_.addOption(history_);
    }

    // Whether the parser understood all of `args`.
    bool parse(std::span<const std::string> args) {
        // Qt's parser takes the first entry for the program name and skips it, so one has to stand
        // there.
        QStringList list{u"tarn-decoder"_s};
        for (const std::string& arg : args) {
            list.append(byteText(arg));
        }
        return parser_.parse(list);
    }

    bool help() const { return parser_.isSet(help_); }
    bool version() const { return parser_.isSet(version_); }
    bool history() const { return parser_.isSet(history_); }
    QStringList files() const { return parser_.positionalArguments(); }
    std::string errorText() const { return parser_.errorText().toStdString(); }

private:
    QCommandLineParser parser_;
    // The texts of decoderHelp() describe them.
    QCommandLineOption help_{QStringList{u"h"_s, u"help"_s}};
    QCommandLineOption version_{QStringList{u"version"_s}};
    QCommandLineOption history_{QStringList{u"history"_s}};
};

// Before "--", an argument of "-" and at least one more character is an option to the parser.
bool isOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

}  // namespace

// Examples: "a.kss --help b.kss" gives ShowHelp with a.kss as the only file; "--bad --help" is a
// usage error about --bad, while "--help --bad" shows the help.
DecoderArguments parseDecoderArguments(std::span<const std::string> args) {
    DecoderArguments parsed;
    DecoderParser whole;
    if (whole.parse(args) && !whole.help() && !whole.version()) {
        for (const QString& file : whole.files()) {
            parsed.files.push_back(textBytes(file));
        }
        parsed.history = whole.history();
        return parsed;
    }
    // Qt's parser tells every problem and every option at once; the first option, read on its
    // own, decides; --history decides nothing. All arguments before it are files.
    const auto end = std::find(args.begin(), args.end(), "--");
    const auto isHistory = [](auto arg) {
        // A fresh parser for each argument, so that what was set by an earlier one does not count.
        DecoderParser alone;
        return alone.parse(std::span(arg, 1)) && alone.history();
    };
    auto first = std::find_if(args.begin(), end, isOption);
    while (first != end && isHistory(first)) {
        parsed.history = true;
        first = std::find_if(first + 1, end, isOption);
    }
    DecoderParser one;
    for (auto arg = args.begin(); arg != first; ++arg) {
        if (*arg != "--history") {
            parsed.files.push_back(*arg);
        }
    }
    // No single option is to blame here, so the problem is the one Qt found in the whole line.
    if (first == end) {
        parsed.action = DecoderArguments::Action::UsageError;
        parsed.problem = whole.errorText();
    } else if (!one.parse(std::span(first, 1))) {
        parsed.action = DecoderArguments::Action::UsageError;
        parsed.problem = "unknown option " + *first;
    } else {
        parsed.action = one.version() ? DecoderArguments::Action::ShowVersion
                                      : DecoderArguments::Action::ShowHelp;
    }
    return parsed;
}

std::vector<std::string> startUpFiles(const DecoderArguments& arguments) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const std::string& file : arguments.files) {
        // The file layer's bytes are UTF-8 on Windows, and the name as given elsewhere.
        std::error_code error;
        // The path is built from char8_t, which std::filesystem takes as UTF-8 whatever the locale
        // or code page.
        const fs::path path =
            fs::absolute(fs::path(std::u8string(file.begin(), file.end())), error);
        // An empty name is kept empty, so that it cannot turn into the path of the current
        // directory.
        if (error || file.empty()) {
            files.push_back(file);
            continue;
        }
        // Works on the text alone, without looking at the disk: "/data/x/../b.kss" becomes
        // "/data/b.kss".
        const std::u8string full = path.lexically_normal().u8string();
        files.emplace_back(full.begin(), full.end());
    }
    return files;
}

std::string decoderUsage() {
    return "Usage: tarn-decoder [--history] [FILE...]\n"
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
           "  --history  open the telemetry history window too\n"
           "  --help     show this help and exit\n"
           "  --version  show the version and exit\n"
           "\n"
           "Exit status: 0 when the program ends, 2 on a usage error.\n";
}

std::string decoderVersion() {
    return std::string("tarn-decoder ") + kVersion + '\n';
}

int showDecoderText(const std::string& text, std::FILE* out, std::FILE* err) {
    // Cleared first, so that a value left by an earlier call is not reported as the reason.
    errno = 0;
    const bool written =
        std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
    if (written) {
        return 0;
    }
    // Copied before fprintf, which may change errno itself.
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
