/*
 * Checks the search for an executable by name, first in one given directory and then along a
 * colon-separated path. Each test starts with the empty folders own, path1, path2 and empty in a
 * temporary directory, places entries named nconvert in some of them and compares the full path
 * returned, or nullopt. The path is passed as a string, so the tests leave the environment's PATH
 * alone.
 */
#include "picture/program_search.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;

// Directories "own", "path1", "path2"; `executables` and `plain` name files "DIR/nconvert".
class ProgramSearch : public testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"own", "path1", "path2", "empty"}) {
            fs::create_directory(dir_ / d);
        }
    }
    void executable(const std::string& directory) {
        // Nothing runs this script; the search goes by the execute bit, which owner_all sets
        // below.
        writeFile(dir_ / (directory + "/nconvert"), "#!/bin/sh\n");
        fs::permissions(dir_ / (directory + "/nconvert"), fs::perms::owner_all);
    }
    std::string at(const std::string& directory) const { return dir_ / directory; }

    TempDir dir_;
};

TEST_F(ProgramSearch, OwnDirectoryFirstThenThePathInOrder) {
    executable("path1");
    executable("path2");
    const std::string path = at("empty") + ":" + at("path1") + ":" + at("path2");
    EXPECT_EQ(findProgram("nconvert", at("own"), path), at("path1") + "/nconvert");
    EXPECT_EQ(findProgram("nconvert", at("own"), at("path2") + ":" + at("path1")),
              at("path2") + "/nconvert");
    executable("own");
    EXPECT_EQ(findProgram("nconvert", at("own"), path), at("own") + "/nconvert");
    // A directory that already ends in a slash must not give own//nconvert.
    EXPECT_EQ(findProgram("nconvert", at("own") + "/", ""), at("own") + "/nconvert");
}

TEST_F(ProgramSearch, NothingFound) {
    EXPECT_EQ(findProgram("nconvert", at("own"), at("path1") + ":" + at("missing")), std::nullopt);
    EXPECT_EQ(findProgram("nconvert", "", ""), std::nullopt);
}

TEST_F(ProgramSearch, NonExecutablesDirectoriesAndEmptyEntriesAreSkipped) {
    writeFile(dir_ / "own/nconvert", "not executable");
    fs::permissions(dir_ / "own/nconvert", fs::perms::owner_read | fs::perms::owner_write);
    // Directories usually carry execute bits too, so the permission alone cannot tell this one
    // from a program.
    fs::create_directory(dir_ / "path1/nconvert");
    executable("path2");
    EXPECT_EQ(findProgram("nconvert", at("own"), "::" + at("path1") + "::" + at("path2") + ":"),
              at("path2") + "/nconvert");
    // An empty entry is not the working directory.
    const auto previous = fs::current_path();
    // path2 holds an executable nconvert, so reading an empty entry as the working directory would
    // find it.
    fs::current_path(dir_ / "path2");
    EXPECT_EQ(findProgram("nconvert", at("own"), ":"), std::nullopt);
    fs::current_path(previous);
}

}  // namespace
}  // namespace tarn
