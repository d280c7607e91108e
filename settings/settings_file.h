#pragma once

// conf.ini, the settings file in the program's directory, read once at start-up:
//
//   # a comment: "#" as the very first character of the line
//   IMAGE_PATH=/home/user/shots/
//   SCREENSHOT=yes
//   KISS_SERVER=localhost:8001
//   RECORD_PATH=/home/user/passes
//   ARCHIVE_PATH=/home/user/tarn/archive.sqlite
//   ARCHIVE=NO
//   STATION_CALLSIGN=DL0ABC
//   STATION_LATITUDE=49.73145
//   STATION_LONGITUDE=8.95564
//   NORAD_ID_A=99901
//   NORAD_ID_B=99902
//   SIDS_URL=https://db.satnogs.org/api/telemetry/
//   INFLUX_URL=http://localhost:8086/write?db=tarn
//   INFLUX_TOKEN=…
//   LIVE_SILENCE_MINUTES=10
//
// A line ends at CR LF, at CR or at LF, so a file keeps its settings whichever editor saved it.
// A UTF-8 byte order mark at the very start of the text is skipped, so that it does not become
// part of the first key. The first "=" splits key and value, and only spaces are trimmed from
// both (tabs stay). Keys, and the SCREENSHOT value, are compared without regard to ASCII letter
// case; the IMAGE_PATH value keeps its case, since directory names on this platform are
// case-sensitive; so does the RECORD_PATH value. A KISS_SERVER value is HOST:PORT
// (live/server_address.h); one that is not is skipped like a line that is not understood.
// ARCHIVE_PATH, STATION_CALLSIGN, SIDS_URL, INFLUX_URL and INFLUX_TOKEN values are used
// unchanged. ARCHIVE=NO (any letter case) turns the archive off, any other value on. The
// latitude and longitude are decimal degrees, signed (north and east positive): a value that is
// no number within ±90 or ±180 is skipped. NORAD_ID_A and NORAD_ID_B are catalogue numbers of
// 1 to 999999999, LIVE_SILENCE_MINUTES a count of minutes of 0 (off) to 1440; other values are
// skipped. Unknown keys, lines without "=" and lines with an empty key are skipped. A key given twice
// takes its last value. An IMAGE_PATH value that holds a NUL byte is refused: no system takes
// such a name, and the part before the NUL would put the pictures elsewhere; the window then
// saves no pictures until a later IMAGE_PATH line gives a path.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "live/server_address.h"

namespace tarn {

// What a settings text sets; an absent member is left at its default.
struct SettingsFound {
    // The value of the last IMAGE_PATH line, used unchanged: no "/" is added.
    std::optional<std::string> imagePath;
    // From the last SCREENSHOT line: true for the value "yes" in any letter case, false for
    // any other value, the empty value included.
    std::optional<bool> pictureButtonVisible;
    // From the last KISS_SERVER line that names a server.
    std::optional<ServerAddress> kissServer = std::nullopt;
    // The value of the last RECORD_PATH line, used unchanged; an empty value asks for the
    // default directory.
    std::optional<std::string> recordPath = std::nullopt;
    // Why the last IMAGE_PATH line was refused, with its line number counted from 1
    // ("conf.ini line 4: IMAGE_PATH holds a NUL byte"); imagePath is then absent.
    std::optional<std::string> imagePathRefused = std::nullopt;
    std::optional<std::string> archivePath = std::nullopt;
    std::optional<bool> archiveOn = std::nullopt;
    std::optional<std::string> stationCallsign = std::nullopt;
    std::optional<double> stationLatitude = std::nullopt;
    std::optional<double> stationLongitude = std::nullopt;
    std::optional<long> noradIdA = std::nullopt;
    std::optional<long> noradIdB = std::nullopt;
    std::optional<std::string> sidsUrl = std::nullopt;
    std::optional<std::string> influxUrl = std::nullopt;
    std::optional<std::string> influxToken = std::nullopt;
    std::optional<int> liveSilenceMinutes = std::nullopt;

    bool operator==(const SettingsFound&) const = default;
};

// Where the window pictures go.
struct ImagePath {
    // Prefix of the pictures' paths, used as it is: no "/" is added.
    std::string prefix;
    // Whether the picture step creates the prefix's folder, with its parents, when it is
    // missing. Set for the default folder in the user's pictures alone, which the first
    // picture makes (not the start-up, so that a run without pictures leaves no trace); a
    // prefix the user wrote in conf.ini is never created, nor is the program's directory.
    bool createFolder = false;
    // When not empty, conf.ini gave a prefix that cannot be used, and this says why: no
    // picture is saved (prefix is then empty).
    std::string refusal = {};

    bool operator==(const ImagePath&) const = default;
};

// The settings of a run.
struct Settings {
    ImagePath imagePath;
    // Whether the picture button is offered.
    bool pictureButtonVisible = true;
    // The server "Listen to TNC..." proposes.
    ServerAddress kissServer = kDefaultKissServer;
    // The directory of live recordings; empty: the program's per-user data directory
    // (data_directory.h), created by the first recording.
    std::string recordPath = {};
    // The archive's file; empty: archive.sqlite in the data directory. Not used when off.
    std::string archivePath = {};
    bool archiveOn = true;
    // The station, as it sends frames to the SatNOGS database and tags its records.
    std::string stationCallsign = {};
    std::optional<double> stationLatitude = std::nullopt;
    std::optional<double> stationLongitude = std::nullopt;
    // The satellites' NORAD catalogue numbers; without them no frame is sent.
    std::optional<long> noradIdA = std::nullopt;
    std::optional<long> noradIdB = std::nullopt;
    std::string sidsUrl = "https://db.satnogs.org/api/telemetry/";
    // The InfluxDB write address the Listen dialog offers, and its token (also read from the
    // environment variable INFLUX_TOKEN, which wins).
    std::string influxUrl = {};
    std::string influxToken = {};
    // How long a connected TNC may stay silent before the status line says so; 0: never.
    int liveSilenceMinutes = 10;

    bool operator==(const Settings&) const = default;
};

// Reads the lines of a settings file's text. Never fails: a line it does not understand is
// skipped.
SettingsFound parseSettings(std::string_view text);

// The picture prefix when conf.ini sets none. When the user may write in the program's
// directory, or no pictures folder is known (`picturesLocation` empty): that directory
// followed by "/" ("/" itself stays "/"; an empty directory gives an empty prefix). Otherwise,
// as for an installed program, whose directory only root may write: the folder TARN-6 in
// `picturesLocation`, followed by "/", to be created by the first picture.
ImagePath defaultImagePath(std::string_view programDirectory, bool programDirectoryWritable,
                           std::string_view picturesLocation);

// At most this much of conf.ini is read; the rest of a longer file is ignored.
inline constexpr std::size_t kSettingsReadLimit = 64 * 1024;

// The defaults, overridden by what conf.ini in `programDirectory` sets. The default prefix is
// defaultImagePath's, with the program's directory writable when the running user may create
// files in it as the kernel judges it (root may where the permission bits say no; no one may
// on a read-only file system); `picturesLocation` is the user's pictures folder
// (pictures_location.h), empty when none is known. A missing file, one that cannot be opened
// or one that names no regular file (a directory or FIFO is not waited for) leaves the
// defaults. Only the first kSettingsReadLimit bytes are read; when the file is longer, or
// reading fails part-way, the complete lines before the cut apply. An empty
// `programDirectory` reads no file. Never fails and never tells: the program always starts.
Settings loadSettings(const std::string& programDirectory, std::string_view picturesLocation);

}  // namespace tarn
