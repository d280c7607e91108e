// tarn-decoder: the window program. Files named on its command line are decoded at start-up.

#include <QApplication>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/decoder_arguments.h"
#include "settings/program_directory.h"
#include "state/program_state.h"
#include "window/artwork.h"
#include "window/main_window.h"
#include "window/qt_dialogs.h"

namespace {

using namespace Qt::StringLiterals;

// The answer to --help, --version or a usage error; nothing for a command line to run.
std::optional<int> answered(const tarn::DecoderArguments& arguments) {
    switch (arguments.action) {
    case tarn::DecoderArguments::Action::Run:
        break;
    case tarn::DecoderArguments::Action::ShowHelp:
        return tarn::showDecoderText(tarn::decoderHelp(), stdout, stderr);
    case tarn::DecoderArguments::Action::ShowVersion:
        return tarn::showDecoderText(tarn::decoderVersion(), stdout, stderr);
    case tarn::DecoderArguments::Action::UsageError:
        return tarn::decoderUsageError(arguments.problem, stderr);
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
    // --help and --version need no display: they are answered before the toolkit starts,
    // unless an option of the toolkit's comes first.
    const auto early = tarn::parseDecoderArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (early.action == tarn::DecoderArguments::Action::ShowHelp ||
        early.action == tarn::DecoderArguments::Action::ShowVersion) {
        return *answered(early);
    }

    // Takes the toolkit's own options out of argv; the rest is the program's.
    QApplication application(argc, argv);
    const auto arguments =
        tarn::parseDecoderArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto status = answered(arguments)) {
        return *status;
    }
    QApplication::setWindowIcon(tarn::programIcon());
    // The user's settings (the recent capture lists) are kept under these names.
    QApplication::setOrganizationName(u"TARN-6"_s);
    QApplication::setApplicationName(u"tarn-decoder"_s);

    // The record table alone holds a thousand records: kept off the stack.
    const auto state = std::make_unique<tarn::ProgramState>();
    tarn::QtDialogs dialogs;
    // conf.ini and the picture converter are looked for beside the program file.
    tarn::MainWindow window(*state, dialogs, tarn::programDirectory());
    window.startUp();
    window.show();
    if (arguments.history) {
        window.showHistory();
    }
    if (!arguments.files.empty()) {
        // Full paths, as the dialog gives them, so that the status line and the exports name
        // the files the same way.
        window.openFiles(tarn::startUpFiles(arguments));
    }
    return QApplication::exec();
}
