#include "settings/settings_file.h"

#include <variant>

#include "platform/file_system.h"
#include "platform/reading.h"

namespace tarn {

namespace {

std::string_view trimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// ASCII only, so that the outcome does not depend on the locale: under a Turkish locale an
// upper-cased "i" is no longer "I", and "screenshot" would stop matching.
bool equalsIgnoringCase(std::string_view text, std::string_view upperCase) {
    if (text.size() != upperCase.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != upperCase[i]) {
            return false;
        }
    }
    return true;
}

void applyLine(std::string_view line, std::size_t lineNumber, SettingsFound& found) {
    if (line.empty() || line.front() == '#') {
        return;
    }
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
        return;
    }
    const std::string_view key = trimSpaces(line.substr(0, equals));
    const std::string_view value = trimSpaces(line.substr(equals + 1));
    if (equalsIgnoringCase(key, "IMAGE_PATH")) {
        if (value.find('\0') != std::string_view::npos) {
            found.imagePath.reset();
            found.imagePathRefused =
                "conf.ini line " + std::to_string(lineNumber) + ": IMAGE_PATH holds a NUL byte";
        } else {
            found.imagePath = std::string(value);
            found.imagePathRefused.reset();
        }
    } else if (equalsIgnoringCase(key, "SCREENSHOT")) {
        found.pictureButtonVisible = equalsIgnoringCase(value, "YES");
    } else if (equalsIgnoringCase(key, "KISS_SERVER")) {
        if (auto server = parseServerAddress(value)) {
            found.kissServer = std::move(*server);
        }
    } else if (equalsIgnoringCase(key, "RECORD_PATH")) {
        found.recordPath = std::string(value);
    }
}

// The first kSettingsReadLimit bytes of the file, up to the end of its last complete line
// when the file is longer or reading failed part-way, so that a line cut off is not applied
// half. Empty when the file cannot be opened or is no regular file.
std::string readSettingsText(const std::string& path) {
    const auto opened = platform::openRegularFile(path);
    const auto* file = std::get_if<platform::FileDescriptor>(&opened);
    if (file == nullptr) {
        return {};
    }
    platform::ReadAllResult read = platform::readAll(*file, kSettingsReadLimit);
    if (!read.complete) {
        const auto lastLineEnd = read.bytes.find_last_of("\r\n");
        read.bytes.resize(lastLineEnd == std::string::npos ? 0 : lastLineEnd + 1);
    }
    return std::move(read.bytes);
}

std::string withFinalSlash(std::string_view directory) {
    std::string path(directory);
    if (!path.empty() && platform::kPathSeparators.find(path.back()) == std::string::npos) {
        path.push_back('/');
    }
    return path;
}

}  // namespace

SettingsFound parseSettings(std::string_view text) {
    SettingsFound found;
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    std::size_t start = 0;
    for (std::size_t lineNumber = 1; start < text.size(); ++lineNumber) {
        const auto end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            applyLine(text.substr(start), lineNumber, found);
            break;
        }
        applyLine(text.substr(start, end - start), lineNumber, found);
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') {
            ++start;
        }
    }
    return found;
}

ImagePath defaultImagePath(std::string_view programDirectory, bool programDirectoryWritable,
                           std::string_view picturesLocation) {
    if (programDirectoryWritable || picturesLocation.empty()) {
        return {withFinalSlash(programDirectory), false};
    }
    return {withFinalSlash(picturesLocation) + "TARN-6/", true};
}

Settings loadSettings(const std::string& programDirectory, std::string_view picturesLocation) {
    Settings settings;
    settings.imagePath = defaultImagePath(
        programDirectory, platform::mayCreateFilesIn(programDirectory), picturesLocation);
    if (programDirectory.empty()) {
        return settings;  // never the working directory's conf.ini
    }
    const SettingsFound found =
        parseSettings(readSettingsText(withFinalSlash(programDirectory) + "conf.ini"));
    if (found.imagePath) {
        settings.imagePath = {*found.imagePath, false};
    } else if (found.imagePathRefused) {
        settings.imagePath = {"", false, *found.imagePathRefused};
    }
    if (found.pictureButtonVisible) {
        settings.pictureButtonVisible = *found.pictureButtonVisible;
    }
    if (found.kissServer) {
        settings.kissServer = *found.kissServer;
    }
    if (found.recordPath) {
        settings.recordPath = *found.recordPath;
    }
    return settings;
}

}  // namespace tarn
