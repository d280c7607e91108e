#pragma once

// A program directory of the test's own for the settings file's tests.

#include <gtest/gtest.h>

#include <string>

#include "settings/settings_file.h"
#include "tests/support/temp_dir.h"

namespace tarn::testing_support {

// A pictures folder that the tests never create: a test directory writable for its user keeps
// the program's directory.
inline constexpr const char* kPictures = "/home/u/Pictures";

class SettingsFile : public testing::Test {
protected:
    TempDir dir_;
    std::string conf() const { return dir_ / "conf.ini"; }
    Settings load() const { return loadSettings(dir_.path().string(), kPictures); }
    Settings defaults() const { return {{dir_.path().string() + "/", false}, true}; }
};

}  // namespace tarn::testing_support
