#pragma once

// The user's own folder for pictures, where the window pictures go by default when the
// program's directory cannot be written (settings_file.h, defaultImagePath).

#include <string>

namespace tarn {

// QStandardPaths::PicturesLocation in the file system's encoding: the folder named by
// XDG_PICTURES_DIR in the user's user-dirs.dirs, else "Pictures" in the home directory. It
// need not exist yet. Empty when the platform knows no such folder.
std::string picturesLocation();

}  // namespace tarn
