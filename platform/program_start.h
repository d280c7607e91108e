#pragma once

// What a command-line program does first, so that it sees and writes bytes the same way on
// every system: its arguments in UTF-8, as the file layer takes names (Windows hands them over
// in UTF-16), and its standard streams as plain bytes (Windows would otherwise turn each LF
// written into CR LF, so that a CSV line's CR LF became CR CR LF).

#include <string>
#include <vector>

namespace tarn::platform {

// The program's arguments after its name, in UTF-8.
std::vector<std::string> programArguments(int argc, char** argv);

// Makes standard input, output and error carry bytes unchanged.
void useBinaryStandardStreams();

}  // namespace tarn::platform
