// The settings parser fed any text as conf.ini. Checks it against a model that reads the text
// character by character, and the properties that follow from the line rules:
//   - an IMAGE_PATH value is a piece of the text with no space at either end and no CR (a CR
//     always ends a line), and the text holds a line that sets it;
//   - a comment line "#..." CR LF put in front, or CR "#..." CR put behind, changes nothing
//     (in front it must end in CR LF: a CR alone would take a LF that begins the text as the
//     rest of its own line end);
//   - the text cut anywhere into two parts joined by a line end reads as the first part
//     overridden by the second: the last occurrence of a key wins;
//   - a line IMAGE_PATH=... or SCREENSHOT=... appended sets that key and nothing else;
//   - a CR not followed by LF may become CR LF;
//   - upper-casing the ASCII letters of the whole text upper-cases the IMAGE_PATH value and
//     changes nothing else, since keys and the SCREENSHOT value ignore letter case.
//
// Input: the text of the file; its first byte also chooses where it is cut in two.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/settings_file.h"
#include "fuzz/fuzz_check.h"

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

std::string withoutCr(std::string_view text) {
    std::string result;
    for (const char c : text) {
        if (c != '\r') {
            result.push_back(c);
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

// The model: one pass over the characters, collecting the current line until its end.
SettingsFound model(std::string_view text) {
    SettingsFound found;
    const auto apply = [&found](std::string_view line) {
        if (line.empty() || line[0] == '#') {
            return;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            return;
        }
        const std::string key = upperAscii(trimmed(line.substr(0, equals)));
        const std::string value = trimmed(line.substr(equals + 1));
        if (key == "IMAGE_PATH") {
            found.imagePath = value;
        } else if (key == "SCREENSHOT") {
            found.pictureButtonVisible = upperAscii(value) == "YES";
        }
    };
    std::string line;
    bool afterCr = false;
    for (const char c : text) {
        if (afterCr && c == '\n') {
            afterCr = false;
            continue;  // the LF of a CR LF
        }
        afterCr = c == '\r';
        if (afterCr) {
            apply(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    apply(line);
    return found;
}

// `first` overridden by what `second` sets.
SettingsFound overridden(SettingsFound first, const SettingsFound& second) {
    if (second.imagePath) {
        first.imagePath = second.imagePath;
    }
    if (second.pictureButtonVisible) {
        first.pictureButtonVisible = second.pictureButtonVisible;
    }
    return first;
}

void checkSettings(std::string_view text) {
    const SettingsFound found = parseSettings(text);
    check(found == model(text), "the parser agrees with the model");

    if (found.imagePath) {
        const std::string& path = *found.imagePath;
        check(path.find('\r') == std::string::npos, "an IMAGE_PATH value holds no CR");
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
    const std::string comment = "#" + withoutCr(text);
    check(parseSettings(comment + "\r\n" + whole) == found,
          "a comment line in front changes nothing");
    check(parseSettings(whole + "\r" + comment + "\r") == found,
          "a comment line behind changes nothing");

    const std::size_t cut =
        text.empty() ? 0 : static_cast<std::uint8_t>(text[0]) % (text.size() + 1);
    const std::string_view head = text.substr(0, cut);
    const std::string_view tail = text.substr(cut);
    check(parseSettings(std::string(head) + "\r\n" + std::string(tail)) ==
              overridden(parseSettings(head), parseSettings(tail)),
          "the later of two parts overrides the earlier");

    const std::string value = withoutCr(text.substr(0, 64));
    SettingsFound pathSet = found;
    pathSet.imagePath = trimmed(value);
    check(parseSettings(whole + "\r image_Path = " + value) == pathSet,
          "a last IMAGE_PATH line wins and sets nothing else");
    SettingsFound buttonSet = found;
    buttonSet.pictureButtonVisible = true;
    check(parseSettings(whole + "\rScreenShot=  yEs  \r\n") == buttonSet,
          "a last SCREENSHOT line wins and sets nothing else");

    std::string crLf;
    for (std::size_t i = 0; i < text.size(); ++i) {
        crLf.push_back(text[i]);
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
            crLf.push_back('\n');
        }
    }
    check(parseSettings(crLf) == found, "CR and CR LF end lines alike");

    SettingsFound upperCased = found;
    if (upperCased.imagePath) {
        upperCased.imagePath = upperAscii(*upperCased.imagePath);
    }
    check(parseSettings(upperAscii(text)) == upperCased,
          "letter case matters only in the IMAGE_PATH value");
}

}  // namespace
}  // namespace tarn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarn::fuzz::checkSettings(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
