#pragma once

// The directory of the running program, where conf.ini and the converter are looked for.

#include <string>

namespace tarn {

// The directory of the program file (not the working directory), without a final "/", in the
// file system's encoding. Needs the application object (QCoreApplication or a subclass) to
// exist; gives an empty text without one.
std::string programDirectory();

}  // namespace tarn
