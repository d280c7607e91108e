#include "platform/program_start.h"

namespace tarn::platform {

// The arguments are bytes already, and so are the streams.
std::vector<std::string> programArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void useBinaryStandardStreams() {}

}  // namespace tarn::platform
