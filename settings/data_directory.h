#pragma once

// The program's per-user data directory, where live recordings go when conf.ini names no
// RECORD_PATH and where the archive is kept when it names no ARCHIVE_PATH: tarn-decoder in
// $XDG_DATA_HOME, or in ~/.local/share when that is not set (on Windows in %LOCALAPPDATA%).
// The window and tarn-tlm use the same one, so that both add to the same archive. It need not
// exist: what writes there first makes it.

#include <string>

#include "settings/settings_file.h"

namespace tarn {

// Empty when neither the variable nor a home directory is known.
std::string dataDirectory();

// The archive's file under `settings`: ARCHIVE_PATH, or archive.sqlite in the data directory.
// Empty when the archive is off, or when there is no data directory and no ARCHIVE_PATH.
std::string archiveFile(const Settings& settings);

}  // namespace tarn
