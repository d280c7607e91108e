/*
 * Prepares the standard streams, then passes the arguments and streams to tarn::cli::run.
 */
#include <iostream>

#include "platform/program_start.h"
#include "tools/tlm_cli.h"

int main(int argc, char** argv) {
    tarn::platform::useBinaryStandardStreams();
    std::ios::sync_with_stdio(false);
    return tarn::cli::run(tarn::platform::programArguments(argc, argv), std::cout, std::cerr);
}
