// The settings parser fed any text as conf.ini. Checks it against a model that reads the text
// character by character, and the properties that follow from the line rules:
//   - an IMAGE_PATH value is a piece of the text with no space at either end and no CR or LF
//     (either always ends a line), and the text holds a line that sets it;
//   - a comment line "#..." put in front (after a byte order mark that begins the text), or
//     behind, changes nothing, whichever line end joins it;
//   - the text cut anywhere into two parts joined by a line end reads as the first part
//     overridden by the lines of the second: the last occurrence of a key wins;
//   - a line IMAGE_PATH=... or SCREENSHOT=... appended sets that key and nothing else;
//   - every line end (CR LF, CR, LF) may become any other;
//   - a byte order mark put in front is skipped, and only that one: the text behind it reads
//     as lines that do not begin a file;
//   - upper-casing the ASCII letters of the whole text upper-cases the IMAGE_PATH and
//     RECORD_PATH values and the KISS_SERVER host, and changes nothing else, since keys and
//     the SCREENSHOT value ignore letter case;
//   - an IMAGE_PATH value with a NUL byte is refused, naming its line; where lines are added
//     in front, only that number changes.
//
// Input: the text of the file; its first byte also chooses where it is cut in two.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "settings/settings_file.h"

namespace tarn::fuzz {
namespace {

std::string upperAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return result;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnds[] = {"\r\n", "\r", "\n"};

std::string withoutLineEnds(std::string_view text) {
    std::string result;
    for (const char c : text) {
        if (c != '\r' && c != '\n') {
            result.push_back(c);
        }
    }
    return result;
}

// `text` with each of its line ends (CR LF, CR, LF) replaced by `lineEnd`.
std::string withLineEnds(std::string_view text, std::string_view lineEnd) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            result.append(lineEnd);
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            result.push_back(text[i]);
        }
    }
    return result;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// The model: one pass over the characters after a byte order mark, collecting the current
// line until a CR or a LF. A CR LF pair ends the line and makes an empty one, which is skipped.
SettingsFound model(std::string_view text) {
    SettingsFound found;
    std::size_t lineNumber = 1;
    const auto apply = [&found, &lineNumber](std::string_view line) {
        if (line.empty() || line[0] == '#') {
            return;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            return;
        }
        const std::string key = upperAscii(trimmed(line.substr(0, equals)));
        const std::string value = trimmed(line.substr(equals + 1));
        if (key == "IMAGE_PATH" && value.find('\0') != std::string::npos) {
            found.imagePath.reset();
            found.imagePathRefused =
                "conf.ini line " + std::to_string(lineNumber) + ": IMAGE_PATH holds a NUL byte";
        } else if (key == "IMAGE_PATH") {
            found.imagePath = value;
            found.imagePathRefused.reset();
        } else if (key == "SCREENSHOT") {
            found.pictureButtonVisible = upperAscii(value) == "YES";
        } else if (key == "KISS_SERVER") {
            if (const auto server = parseServerAddress(value)) {
                found.kissServer = server;
            }
        } else if (key == "RECORD_PATH") {
            found.recordPath = value;
        }
    };
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    std::string line;
    char previous = 0;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            apply(line);
            line.clear();
            // The LF of a CR LF ends no line of its own.
            if (c == '\r' || previous != '\r') {
                ++lineNumber;
            }
        } else {
            line.push_back(c);
        }
        previous = c;
    }
    apply(line);
    return found;
}

// `found` with the line number of a refusal left out, for texts whose lines have moved.
SettingsFound withoutLineNumber(SettingsFound found) {
    if (found.imagePathRefused) {
        const auto colon = found.imagePathRefused->find(':');
        found.imagePathRefused = found.imagePathRefused->substr(colon);
    }
    return found;
}

// What the lines of `text` set when they do not begin a file, so that a byte order mark at
// its start is no mark but a part of its first line.
SettingsFound linesOf(std::string_view text) {
    return parseSettings("\n" + std::string(text));
}

// `first` overridden by what `second` sets.
SettingsFound overridden(SettingsFound first, const SettingsFound& second) {
    if (second.imagePath || second.imagePathRefused) {
        first.imagePath = second.imagePath;
        first.imagePathRefused = second.imagePathRefused;
    }
    if (second.pictureButtonVisible) {
        first.pictureButtonVisible = second.pictureButtonVisible;
    }
    if (second.kissServer) {
        first.kissServer = second.kissServer;
    }
    if (second.recordPath) {
        first.recordPath = second.recordPath;
    }
    return first;
}

void checkSettings(std::string_view text) {
    const SettingsFound found = parseSettings(text);
    check(found == model(text), "the parser agrees with the model");

    if (found.imagePath) {
        const std::string& path = *found.imagePath;
        check(path.find_first_of("\r\n") == std::string::npos,
              "an IMAGE_PATH value holds no CR or LF");
        check(path.empty() || (path.front() != ' ' && path.back() != ' '),
              "an IMAGE_PATH value has no space at either end");
        check(text.find(path) != std::string_view::npos,
              "an IMAGE_PATH value is a piece of the text");
        check(upperAscii(text).find("IMAGE_PATH") != std::string::npos,
              "an IMAGE_PATH value comes from an IMAGE_PATH line");
    }
    if (found.pictureButtonVisible) {
        check(upperAscii(text).find("SCREENSHOT") != std::string::npos,
              "the button's visibility comes from a SCREENSHOT line");
    }

    const std::string whole(text);
    const std::string comment = "#" + withoutLineEnds(text);
    const std::string mark(text.starts_with(kByteOrderMark) ? kByteOrderMark : "");
    const std::string body(text.substr(mark.size()));
    const std::size_t cut =
        text.empty() ? 0 : static_cast<std::uint8_t>(text[0]) % (text.size() + 1);
    const std::string head(text.substr(0, cut));
    const std::string tail(text.substr(cut));
    for (const std::string_view lineEnd : kLineEnds) {
        const std::string end(lineEnd);
        check(withoutLineNumber(parseSettings(mark + comment + end + body)) ==
                  withoutLineNumber(found),
              "a comment line in front changes nothing but the line numbers");
        check(parseSettings(whole + end + comment + end) == found,
              "a comment line behind changes nothing");
        check(withoutLineNumber(parseSettings(head + end + tail)) ==
                  withoutLineNumber(overridden(parseSettings(head), linesOf(tail))),
              "the later of two parts overrides the earlier");
        check(parseSettings(withLineEnds(text, lineEnd)) == found,
              "CR LF, CR and LF end lines alike");
    }

    check(withoutLineNumber(parseSettings(std::string(kByteOrderMark) + whole)) ==
              withoutLineNumber(linesOf(text)),
          "a byte order mark in front is skipped, and only that one");
    if (mark.empty()) {
        check(withoutLineNumber(linesOf(text)) == withoutLineNumber(found),
              "a text without a byte order mark reads as its lines");
    }

    const std::string value = withoutLineEnds(text.substr(0, 64));
    SettingsFound pathSet = withoutLineNumber(found);
    pathSet.imagePath = trimmed(value);
    pathSet.imagePathRefused.reset();
    if (value.find('\0') != std::string::npos) {
        pathSet.imagePath.reset();
        pathSet.imagePathRefused = ": IMAGE_PATH holds a NUL byte";
    }
    check(withoutLineNumber(parseSettings(whole + "\r image_Path = " + value)) == pathSet,
          "a last IMAGE_PATH line wins and sets nothing else");
    SettingsFound buttonSet = found;
    buttonSet.pictureButtonVisible = true;
    check(parseSettings(whole + "\rScreenShot=  yEs  \r\n") == buttonSet,
          "a last SCREENSHOT line wins and sets nothing else");

    SettingsFound upperCased = found;
    if (upperCased.imagePath) {
        upperCased.imagePath = upperAscii(*upperCased.imagePath);
    }
    if (upperCased.recordPath) {
        upperCased.recordPath = upperAscii(*upperCased.recordPath);
    }
    if (upperCased.kissServer) {
        upperCased.kissServer->host = upperAscii(upperCased.kissServer->host);
    }
    check(parseSettings(upperAscii(text)) == upperCased,
          "letter case matters only in the values of IMAGE_PATH, RECORD_PATH and the host of "
          "KISS_SERVER");
}

}  // namespace
}  // namespace tarn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarn::fuzz::checkSettings(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
