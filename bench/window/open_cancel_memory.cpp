// The memory the window keeps over File -> Open Kissfile -> Cancel, the way a user does it: the
// real dialogs, the menu item triggered, the chooser cancelled as soon as it is shown. Prints
// the resident set size after every 50 cycles; a steady figure means the chooser leaves
// nothing behind.
//
//   open-cancel-memory [CYCLES [SHOWN_MS]]
//
// SHOWN_MS (default 100) is how long the chooser stays open: long enough for it to list its
// folder, as it does for a user.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM names another. The user's settings go
// to a temporary directory, so the measurement starts from no saved dialog state.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "state/program_state.h"
#include "window/main_window.h"
#include "window/qt_dialogs.h"

namespace {

// The resident set size in kilobytes from /proc/self/status, or -1 where there is none.
long residentKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 300;
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());

    tarn::ProgramState state;
    tarn::QtDialogs dialogs;
    tarn::MainWindow window(state, dialogs, std::string());
    window.startUp();
    window.show();
    QAction* open = window.findChild<QAction*>(QStringLiteral("MenuFileOpen"));

    // Cancels the chooser once it is shown; the menu item's trigger returns after that.
    const int shownMs = argc > 2 ? std::atoi(argv[2]) : 100;
    QTimer cancel;
    cancel.setInterval(shownMs);
    QObject::connect(&cancel, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
        }
    });
    cancel.start();

    std::printf("cycles  RSS (KB)\n");
    for (int cycle = 0; cycle <= cycles; ++cycle) {
        if (cycle % 50 == 0) {
            QApplication::processEvents();
            std::printf("%6d  %ld\n", cycle, residentKilobytes());
            std::fflush(stdout);
        }
        if (cycle < cycles) {
            open->trigger();
        }
    }
    return 0;
}
