#pragma once

// The command line of the project's picture converter:
//
//   nconvert -out png [-transpcolor R G B] [-colors N] [-quiet] [-D] FILE
//
//   nconvert --help | --version
//
// Each word is a separate argument; the options come in any order, each at most once, and the
// one input file comes last: the last argument is the input even when it begins with "-".
// "--help" or "--version" among the options, or alone, is answered instead; as the last of
// several arguments it is the input, as the outside converter whose command line this is
// would take it.

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarn::nconvert {

struct Request {
    // The colour whose pixels become fully transparent, as red, green, blue 0..255.
    std::optional<std::array<int, 3>> transparentColour;
    // At most this many colours (2..256) in the PNG, a palette image; none: true colour.
    std::optional<int> colours;
    bool quiet = false;
    // Delete the input once the PNG has been written.
    bool deleteInput = false;
    std::string input;

    bool operator==(const Request&) const = default;
};

// "--help" or "--version" was asked for.
enum class Shown { Help, Version };

// The request, what is to be shown, or a message saying what was not understood.
std::variant<Request, Shown, std::string> parseArguments(const std::vector<std::string>& args);

// The answer to --help: the command line, the options and the exit statuses.
std::string helpText();

// Whether -quiet is among the arguments, so that even a message about them stays unprinted.
bool quietRequested(const std::vector<std::string>& args);

}  // namespace tarn::nconvert
