#pragma once

// The command line of tarn-decoder, read with QCommandLineParser from the arguments' bytes
// alone, so that it can be tested, and answered before the window toolkit starts:
//
//   tarn-decoder [FILE...]            the files are decoded at start-up as one batch
//   tarn-decoder --history [FILE...]  the history window opens beside the main window
//   tarn-decoder --help | --version
//
// Options and files may come in any order; "--" ends the options, so that a file whose name
// begins with "-" can be given; "-" alone is a file name. Each argument is one option, as the
// toolkit's own options (-platform, -style, ...) are; those are taken out by the toolkit
// before the rest is parsed. File names are kept as the bytes they were given, whether or
// not they are UTF-8.

#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace tarn {

struct DecoderArguments {
    enum class Action {
        Run,          // open the window, and decode `files` at start-up when there are any
        ShowHelp,     // "--help" or "-h" came before any unknown option
        ShowVersion,  // "--version" came before any unknown option
        UsageError,   // `problem` says what is wrong
    };
    Action action = Action::Run;
    std::string problem;
    // In the order given, as the file system's bytes; the batch sorts them.
    std::vector<std::string> files;
    // "--history": the history window opens at start-up.
    bool history = false;
};

// Exit status of a usage error.
inline constexpr int kDecoderUsageExit = 2;

// Parses the arguments after the program name, from left to right: the first "--help", "-h"
// or "--version" is answered, and the first unknown option is an error.
DecoderArguments parseDecoderArguments(std::span<const std::string> args);

// The files of the command line as the window opens them: full paths, as the file dialog
// gives them (relative ones are taken from the current directory), in the bytes of the file
// layer. A path that cannot be made absolute is kept as given.
std::vector<std::string> startUpFiles(const DecoderArguments& arguments);

// "Usage: tarn-decoder [FILE...]" and the line of --help and --version.
std::string decoderUsage();
// The usage, then what the program does with its files and options.
std::string decoderHelp();
// "tarn-decoder 0.2.0" and a line end.
std::string decoderVersion();

// Writes the help or the version text to `out`. Returns 0, or 1 after telling `err` why the
// text could not be written all ("tarn-decoder: standard output: No space left on device").
int showDecoderText(const std::string& text, std::FILE* out, std::FILE* err);

// Writes "tarn-decoder: " and `problem`, then the usage, to `err`; returns kDecoderUsageExit.
int decoderUsageError(const std::string& problem, std::FILE* err);

}  // namespace tarn
