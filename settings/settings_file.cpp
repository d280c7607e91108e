/*
 * Turns conf.ini into the settings of a run. loadSettings starts from the defaults, reads a
 * bounded part of the file, lets parseSettings split it into lines and lays what was found over
 * the defaults. applyLine handles one line at a time and fills a SettingsFound, in which an absent
 * member leaves the default in force. A number or server address that fails its check therefore
 * leaves an earlier valid line standing, while plain texts are taken as they come.
 */
#include "settings/settings_file.h"

#include <charconv>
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
    // Both positions are inclusive, hence the 1: in "  a b " they are 2 and 4, which gives the 3
    // characters "a b".
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// ASCII only, so that the outcome does not depend on the locale: under a Turkish locale an
// upper-cased "i" is no longer "I", and "screenshot" would stop matching.
bool equalsIgnoringCase(std::string_view text, std::string_view upperCase) {
    if (text.size() != upperCase.size()) {
        return false;
    }
    // Only text is folded, so upperCase has to be given in capitals; a small letter in it would
    // never match.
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

// A decimal number ("49.73145", "-8.5") of at most `limit` either way; nothing otherwise.
// from_chars reads it the same whatever the locale.
std::optional<double> numberWithin(std::string_view text, double limit) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                              std::chars_format::fixed);
    // The whole text must be used up: "49.7N" is refused, and so is "1e1", as the fixed format
    // stops at the "e". The range test is negated as a whole so that a NaN, which from_chars can
    // read, fails it too.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !(value >= -limit && value <= limit)) {
        return std::nullopt;
    }
    return value;
}

std::optional<long> wholeNumberWithin(std::string_view text, long lowest, long highest) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "10.5" is refused because reading stops at the point, and a number too large for long comes
    // back as an error, not as a wrapped value.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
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
        // Each branch clears the other's member, so at most one of imagePath and imagePathRefused
        // is set and the last IMAGE_PATH line decides.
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
    } else if (equalsIgnoringCase(key, "ARCHIVE_PATH")) {
        // An empty value is kept, and makes archiveFile fall back to the data directory.
        found.archivePath = std::string(value);
    } else if (equalsIgnoringCase(key, "ARCHIVE")) {
        found.archiveOn = !equalsIgnoringCase(value, "NO");
    } else if (equalsIgnoringCase(key, "STATION_CALLSIGN")) {
        found.stationCallsign = std::string(value);
    } else if (equalsIgnoringCase(key, "STATION_LATITUDE")) {
        if (const auto degrees = numberWithin(value, 90)) {
            found.stationLatitude = degrees;
        }
    } else if (equalsIgnoringCase(key, "STATION_LONGITUDE")) {
        if (const auto degrees = numberWithin(value, 180)) {
            found.stationLongitude = degrees;
        }
    } else if (equalsIgnoringCase(key, "NORAD_ID_A") || equalsIgnoringCase(key, "NORAD_ID_B")) {
        // One check serves both satellites. The two members have the same type, so the conditional
        // yields the member itself, which can be assigned to.
        if (const auto id = wholeNumberWithin(value, 1, 999'999'999)) {
            (equalsIgnoringCase(key, "NORAD_ID_A") ? found.noradIdA : found.noradIdB) = *id;
        }
    } else if (equalsIgnoringCase(key, "SIDS_URL")) {
        // An empty value counts as found and replaces the default address, since loadSettings
        // looks only at whether the member is present.
        found.sidsUrl = std::string(value);
    } else if (equalsIgnoringCase(key, "INFLUX_URL")) {
        found.influxUrl = std::string(value);
    } else if (equalsIgnoringCase(key, "INFLUX_TOKEN")) {
        found.influxToken = std::string(value);
    } else if (equalsIgnoringCase(key, "LIVE_SILENCE_MINUTES")) {
        // 0 turns the warning off.
        if (const auto minutes = wholeNumberWithin(value, 0, 1440)) {
            found.liveSilenceMinutes = static_cast<int>(*minutes);
        }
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
    // A path cut short would be applied as a different directory. Of "ARCHIVE=NO", a line end and
    // "RECORD_PATH=/ho", only the first line stays; a text without any line end is dropped whole.
    if (!read.complete) {
        const auto lastLineEnd = read.bytes.find_last_of("\r\n");
        read.bytes.resize(lastLineEnd == std::string::npos ? 0 : lastLineEnd + 1);
    }
    // A member of a local is not moved by a plain return, so without std::move the text would be
    // copied.
    return std::move(read.bytes);
}

std::string withFinalSlash(std::string_view directory) {
    std::string path(directory);
    // An empty directory stays empty, since a lone "/" would name the root.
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
    // Blank and comment lines count as well, so that the number in a refusal matches what an
    // editor shows.
    for (std::size_t lineNumber = 1; start < text.size(); ++lineNumber) {
        const auto end = text.find_first_of("\r\n", start);
        // The last line applies even without a line end.
        if (end == std::string_view::npos) {
            applyLine(text.substr(start), lineNumber, found);
            break;
        }
        applyLine(text.substr(start, end - start), lineNumber, found);
        start = end + 1;
        // CR LF is one line end. Taken as two, it would add an empty line each time, and the
        // second line of a file would be counted as the third.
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
    // With a program in /usr/bin that the user may not write to, and pictures in
    // /home/user/Pictures, the prefix is /home/user/Pictures/TARN-6/.
    return {withFinalSlash(picturesLocation) + "TARN-6/", true};
}

Settings loadSettings(const std::string& programDirectory, std::string_view picturesLocation) {
    Settings settings;
    // Set before the early return, so that a run that reads no file has its default prefix too.
    settings.imagePath = defaultImagePath(
        programDirectory, platform::mayCreateFilesIn(programDirectory), picturesLocation);
    if (programDirectory.empty()) {
        return settings;  // never the working directory's conf.ini
    }
    const SettingsFound found =
        parseSettings(readSettingsText(withFinalSlash(programDirectory) + "conf.ini"));
    // Either branch replaces the whole ImagePath, which also resets createFolder. A refused line
    // does not fall back to the default folder: the reason travels in refusal.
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
    settings.archivePath = found.archivePath.value_or(settings.archivePath);
    settings.archiveOn = found.archiveOn.value_or(settings.archiveOn);
    settings.stationCallsign = found.stationCallsign.value_or(settings.stationCallsign);
    // The defaults of the coordinates and catalogue numbers are optional themselves, so the
    // optional is chosen as a whole: value_or would need a plain number, and none may be known.
    settings.stationLatitude = found.stationLatitude ? found.stationLatitude : settings.stationLatitude;
    settings.stationLongitude =
        found.stationLongitude ? found.stationLongitude : settings.stationLongitude;
    settings.noradIdA = found.noradIdA ? found.noradIdA : settings.noradIdA;
    settings.noradIdB = found.noradIdB ? found.noradIdB : settings.noradIdB;
    settings.sidsUrl = found.sidsUrl.value_or(settings.sidsUrl);
    settings.influxUrl = found.influxUrl.value_or(settings.influxUrl);
    settings.influxToken = found.influxToken.value_or(settings.influxToken);
    settings.liveSilenceMinutes = found.liveSilenceMinutes.value_or(settings.liveSilenceMinutes);
    return settings;
}

}  // namespace tarn
