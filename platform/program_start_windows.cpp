// <shellapi.h> needs <windows.h> first.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/program_start.h"
#include "platform/windows_support.h"

namespace tarn::platform {

// The narrow arguments of main are in the ANSI code page, which cannot hold every name: the
// command line is read again in UTF-16, split as the C runtime splits it.
std::vector<std::string> programArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(windows::narrow(wide[i]));
    }
    ::LocalFree(wide);
    return arguments;
}

void useBinaryStandardStreams() {
    for (std::FILE* stream : {stdin, stdout, stderr}) {
        ::_setmode(::_fileno(stream), _O_BINARY);
    }
}

}  // namespace tarn::platform
