#pragma once

// The program's per-user data directory, where live recordings go when conf.ini names no
// RECORD_PATH (settings_file.h).

#include <string>

namespace tarn {

// QStandardPaths::AppLocalDataLocation in the file system's encoding (on Linux
// ~/.local/share/ and the program's name, after XDG_DATA_HOME). It need not exist yet; the
// first recording makes it. Empty when the platform knows no such directory.
std::string liveRecordingsLocation();

}  // namespace tarn
