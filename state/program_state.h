#pragma once

// The state of one run of the program, owned by main() and handed by reference to the window
// and the commands. It lives from start to exit; nothing of it is global.

#include <string>
#include <vector>

#include "decoding/capture_decoder.h"
#include "decoding/record_table.h"
#include "live/server_address.h"
#include "settings/settings_file.h"

namespace tarn {

struct ProgramState {
    // Frame buffer, frame length, reception-time text and sub-frame slots. Never reset: a
    // cycle may begin in one capture and end in the next, across batches too.
    CaptureDecoder decoder;
    // The record table and its record count; an open command sets the count back to 0.
    RecordTable records;
    // Full path of the capture being or last decoded; empty until a file has begun decoding.
    std::string currentFile;
    // What the exports are named after: the last capture of the latest batch that could be
    // opened and read (in full or in part), or the recording of the live session. Empty when
    // the latest batch read no capture, so that a file that could not be read, or is no
    // regular file (/dev/null gives /dev/null.csv), never names an export.
    std::string exportSource;
    // The channel shown in the chart (0..25); 0 until a channel is first selected.
    int selectedChannel = 0;
    // Where window pictures go: the program's directory and "/" unless conf.ini says otherwise,
    // or the TARN-6 folder in the user's pictures when the program's directory is not writable.
    ImagePath imagePath;
    // The captures of the last open command that ended with a choice, in sorted order; a
    // cancelled dialog decodes them again.
    std::vector<std::string> captureList;
    // The server "Listen to TNC..." proposes first: conf.ini's KISS_SERVER, else Dire Wolf's
    // localhost:8001.
    ServerAddress kissServer = kDefaultKissServer;
    // The directory of live recordings: conf.ini's RECORD_PATH, else the program's per-user
    // data directory; made by the first recording.
    std::string recordPath;
    // The archive the batches and live sessions add to (conf.ini's ARCHIVE_PATH, else
    // archive.sqlite in the data directory); empty with ARCHIVE=NO.
    std::string archivePath;
    // The settings of conf.ini, as read at start-up.
    Settings settings;
};

}  // namespace tarn
