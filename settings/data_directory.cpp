/*
 * Finds the per-user data directory from environment variables and derives the archive's file from
 * it and the settings. Unset and empty variables count the same. An empty result means that there
 * is no such place, and archiveFile passes it on instead of building a path at the root.
 */
#include "settings/data_directory.h"

#include <cstdlib>

namespace tarn {

namespace {

constexpr const char* kProgramFolder = "tarn-decoder";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::string dataDirectory() {
#ifdef _WIN32
    const std::string base = environment("LOCALAPPDATA");
    return base.empty() ? std::string() : base + "\\" + kProgramFolder;
#else
    // The XDG base directories: a relative XDG_DATA_HOME is to be ignored.
    const std::string xdg = environment("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/') {
        return xdg + "/" + kProgramFolder;
    }
    const std::string home = environment("HOME");
    return home.empty() ? std::string() : home + "/.local/share/" + kProgramFolder;
#endif
}

std::string archiveFile(const Settings& settings) {
    // Tested first, so that ARCHIVE=NO wins over a given ARCHIVE_PATH.
    if (!settings.archiveOn) {
        return {};
    }
    if (!settings.archivePath.empty()) {
        return settings.archivePath;
    }
    const std::string directory = dataDirectory();
    return directory.empty() ? std::string() : directory + "/archive.sqlite";
}

}  // namespace tarn
