#pragma once

// The command line of the project's picture converter:
//
//   nconvert -out png [-transpcolor R G B] [-colors N] [-quiet] [-D] FILE
//
// Each word is a separate argument; the options come in any order, each at most once, and the
// one input file comes last: the last argument is the input even when it begins with "-".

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

// The request, or a message saying what was not understood.
std::variant<Request, std::string> parseArguments(const std::vector<std::string>& args);

// Whether -quiet is among the arguments, so that even a message about them stays unprinted.
bool quietRequested(const std::vector<std::string>& args);

}  // namespace tarn::nconvert
