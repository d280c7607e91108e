/*
 * Turns the converter's arguments into a request, a text to be shown or a message, without
 * touching any file. parseArguments first looks for --help and --version, then walks the options
 * from left to right and keeps the last argument for the file name. Each option that takes values
 * makes sure that they end before that last argument, and numberIn checks the numeric ones. The
 * first problem found ends the parsing. quietRequested works on the raw arguments, because after a
 * failed parse there is no Request to ask.
 */
#include "tools/nconvert/nconvert_arguments.h"

#include <algorithm>
#include <charconv>

namespace tarn::nconvert {

namespace {

// A whole number in decimal digits only, within [low, high].
std::optional<int> numberIn(const std::string& text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // The sign is tested separately, because from_chars accepts a minus and "-0" would then pass
    // the range check. Comparing the end pointer refuses trailing characters, as in "12a".
    if (text.empty() || text[0] == '-' || text[0] == '+' || result.ec != std::errc() ||
        result.ptr != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// Looks at each argument whatever its position, the last one included.
bool quietRequested(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), "-quiet") != args.end();
}

std::variant<Request, Shown, std::string> parseArguments(const std::vector<std::string>& args) {
    // Among the options, all arguments but the last, or alone.
    const std::size_t options = args.size() <= 1 ? args.size() : args.size() - 1;
    // Runs before any option is checked, so "-bad --version x.bmp" still shows the version. When
    // both words are present, the first one decides.
    for (std::size_t i = 0; i < options; ++i) {
        if (args[i] == "--help" || args[i] == "--version") {
            return args[i] == "--help" ? Shown::Help : Shown::Version;
        }
    }
    if (args.empty()) {
        return std::string(
            "no arguments; usage: nconvert -out png [-transpcolor R G B] "
            "[-colors N] [-quiet] [-D] FILE");
    }
    Request request;
    bool outSeen = false;
    bool quietSeen = false;
    // The list is not empty here, so the subtraction cannot wrap around.
    const std::size_t last = args.size() - 1;
    for (std::size_t i = 0; i < last; ++i) {
        const std::string& arg = args[i];
        if (arg == "-out") {
            // The value must come before the file name: for "-out png" alone `last` is 1, and 0 +
            // 1 >= 1 refuses it.
            if (outSeen || i + 1 >= last || args[i + 1] != "png") {
                return std::string("-out needs the format png, once");
            }
            outSeen = true;
            ++i;
        } else if (arg == "-transpcolor") {
            // "-transpcolor 255 0 a.bmp" has `last` = 3, and 0 + 3 >= 3 refuses it, so the file
            // name is not taken for the blue value.
            if (request.transparentColour || i + 3 >= last) {
                return std::string("-transpcolor needs red, green and blue, once");
            }
            std::array<int, 3> colour{};
            for (std::size_t k = 0; k < 3; ++k) {
                const auto value = numberIn(args[i + 1 + k], 0, 255);
                if (!value) {
                    return "-transpcolor: " + args[i + 1 + k] + " is not a number from 0 to 255";
                }
                colour[k] = *value;
            }
            request.transparentColour = colour;
            // Skips the three values; the loop's own step then moves on to the next option.
            i += 3;
        } else if (arg == "-colors") {
            if (request.colours || i + 1 >= last) {
                return std::string("-colors needs a number of colours, once");
            }
            const auto value = numberIn(args[i + 1], 2, 256);
            if (!value) {
                return "-colors: " + args[i + 1] + " is not a number from 2 to 256";
            }
            request.colours = *value;
            ++i;
        } else if (arg == "-quiet" && !quietSeen) {
            quietSeen = true;
        } else if (arg == "-D" && !request.deleteInput) {
            request.deleteInput = true;
        } else {
            // A second -quiet or -D also ends here, since their branches require the flag to be
            // still unset.
            return "unexpected argument " + arg;
        }
    }
    request.quiet = quietSeen;
    // Can be told only after the loop, because the options may come in any order.
    if (!outSeen) {
        return std::string("-out png is missing");
    }
    // The last argument is the input whatever it begins with: the picture command's bitmap
    // is named after the capture, and with an empty IMAGE_PATH "-D.kss" gives "-D.bmp".
    request.input = args[last];
    if (request.input.empty()) {
        return std::string("the input file name is empty");
    }
    return request;
}

std::string helpText() {
    return "Usage: nconvert -out png [-transpcolor R G B] [-colors N] [-quiet] [-D] FILE\n"
           "       nconvert --help | --version\n"
           "\n"
           "Converts the bitmap FILE into a PNG file beside it, the extension replaced by\n"
           "\".png\"; the window's picture command starts it with the arguments of its converter.\n"
           "The last argument is FILE, whatever it begins with.\n"
           "\n"
           "Options:\n"
           "  -out png            write a PNG file, the one format there is (required)\n"
           "  -transpcolor R G B  make the pixels of this colour (red, green, blue, 0 to 255)\n"
           "                      transparent\n"
           "  -colors N           at most N colours (2 to 256), as a palette picture\n"
           "  -quiet              print no message\n"
           "  -D                  delete FILE once the PNG has been written\n"
           "  --help              show this help and exit\n"
           "  --version           show the version and exit\n"
           "\n"
           "Exit status: 0 on success, 1 when FILE cannot be read whole, is no bitmap that it\n"
           "takes or the PNG cannot be written (FILE is then kept), 2 when the arguments are not\n"
           "understood.\n";
}

}  // namespace tarn::nconvert
