// tarn-decoder: the window program. It takes no command-line arguments.

#include <QApplication>

#include <memory>

#include "files/program_directory.h"
#include "state/program_state.h"
#include "window/artwork.h"
#include "window/main_window.h"
#include "window/qt_dialogs.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setWindowIcon(tarn::programIcon());

    // The record table alone holds a thousand records: kept off the stack.
    const auto state = std::make_unique<tarn::ProgramState>();
    tarn::QtDialogs dialogs;
    // conf.ini and the picture converter are looked for beside the program file.
    tarn::MainWindow window(*state, dialogs, tarn::programDirectory());
    window.startUp();
    window.show();
    return QApplication::exec();
}
