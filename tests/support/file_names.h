#pragma once

// Which names a file may have on this system, for the tests that make files of hostile names:
// POSIX systems refuse only "/" in a name; Windows also refuses < > : " \ | ? * and the
// control characters.

#include <string_view>

namespace tarn::testing_support {

// True when a file in a directory may be called `name` here.
bool isFileNameHere(std::string_view name);

}  // namespace tarn::testing_support
