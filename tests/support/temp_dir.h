#pragma once

// A fresh directory for one test, removed with everything in it afterwards.
//
// Names are UTF-8 here, as in the program: a path is made from a name and turned back into one
// through its UTF-8 form, which std::filesystem on Windows would otherwise read and write in
// the ANSI code page.

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

namespace tarn::testing_support {

// The path of the UTF-8 name `name`.
inline std::filesystem::path pathOf(std::string_view name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// The UTF-8 name of `path`.
inline std::string nameOf(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

class TempDir {
public:
    TempDir() {
        std::random_device seed;
        std::mt19937_64 random(seed());
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / ("tarn-test-" + std::to_string(random() % 1000000000));
            if (std::filesystem::create_directory(path_)) {
                // For this user only, as mkdtemp makes it.
                std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
                break;
            }
        }
    }
    ~TempDir() {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return nameOf(path_ / pathOf(name)); }

    // Writes the file `name` with `bytes`; returns its path.
    template <typename Bytes>
    std::string file(const std::string& name, const Bytes& bytes) const {
        const std::string path = *this / name;
        std::ofstream(pathOf(path), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
inline std::string readFile(const std::string& path) {
    return readFile(pathOf(path));
}
inline std::string readFile(const char* path) {
    return readFile(pathOf(path));
}

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}
inline void writeFile(const std::string& path, const std::string& content) {
    writeFile(pathOf(path), content);
}
inline void writeFile(const char* path, const std::string& content) {
    writeFile(pathOf(path), content);
}

// The names in `directory`, so a test sees a temporary file left behind.
inline std::set<std::string> namesIn(const std::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.insert(nameOf(entry.path().filename()));
    }
    return names;
}

}  // namespace tarn::testing_support
