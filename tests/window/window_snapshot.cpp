// Draws the main window (empty, then with a decoded capture) and the about window into PNG
// files, for a look at the layout and for the README's pictures:
//
//   window-snapshot [--picture] DIRECTORY [RECORDS [line]]
//
// The capture is built in memory and decoded through the window as the open command does.
// --picture then runs the picture command too, with DIRECTORY as the picture directory and the
// converter beside this program: main-window-picture.png is the program's own picture, and
// main-window-after-picture.png the window afterwards.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <memory>

#include "settings/program_directory.h"
#include "state/program_state.h"
#include "tests/window/fake_dialogs.h"
#include "tools/capture_builder.h"
#include "window/about_window.h"
#include "window/main_window.h"

namespace {

using tarn::capture::CaptureBuilder;

std::uint8_t byte(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// A pass of `cycles` beacon cycles, one every 30 seconds, the two satellites taking turns.
CaptureBuilder pass(int cycles) {
    CaptureBuilder capture;
    for (int n = 0; n < cycles; ++n) {
        const int seconds = 9 * 3600 + 12 * 60 + 30 * n;
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2026-03-14 %02d:%02d:%02d", seconds / 3600 % 24,
                      seconds / 60 % 60, seconds % 60);
        capture.frame(tarn::capture::textTimeStampFrame(stamp));
        const double t = n / 25.0;
        const int satellite = 1 + n % 2;
        const tarn::SubframeGroups groups{{
            {byte(200 + 8 * std::sin(t)), byte(60 + 40 * std::sin(t) + 20 * std::sin(3.1 * t)),
             byte(150), byte(30 + 5 * std::cos(t))},
            {byte(88 + 4 * std::sin(t / 2)), byte(95 + 6 * std::sin(t / 3)), byte(100), byte(120)},
            {byte(15), byte(170), byte(n / 40), byte(((n % 16) << 4) | satellite)},
            {byte(0x44), byte(n % 3 == 0 ? 0x11 : 0x00), byte(0x00), byte(0x80 * (n % 2))},
        }};
        capture.cycle(satellite == 1 ? "QZ7RA" : "QZ7RB", "CQ", groups,
                      static_cast<std::uint8_t>(4 * (n % 64)));
    }
    return capture;
}

bool save(const QPixmap& picture, const QString& path) {
    if (!picture.save(path, "PNG")) {
        std::fprintf(stderr, "window-snapshot: %s: cannot be written\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QStringList args = QApplication::arguments();
    const bool picture = args.removeAll(QStringLiteral("--picture")) > 0;
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: window-snapshot [--picture] DIRECTORY [RECORDS [line]]\n");
        return 2;
    }
    const QDir out(QDir(args[1]).absolutePath());
    const int records = args.size() > 2 ? args[2].toInt() : 300;

    // The recent capture lists go to a scratch directory, not into the user's settings.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    const auto state = std::make_unique<tarn::ProgramState>();
    tarn::testing_support::FakeDialogs dialogs;
    tarn::MainWindow window(*state, dialogs, tarn::programDirectory());
    window.startUp();
    window.show();
    QApplication::processEvents();
    bool ok = save(window.grab(), out.filePath(QStringLiteral("main-window-empty.png")));

    // The capture is opened by a name relative to a scratch directory, so that the status line
    // shows a short name and no path of this machine.
    QTemporaryDir scratch;
    QDir::setCurrent(scratch.path());
    const QString capturePath = QStringLiteral("pass.kss");
    QFile file(capturePath);
    const CaptureBuilder capture = pass(records);
    const auto& bytes = capture.bytes();
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        std::fprintf(stderr, "window-snapshot: the capture cannot be written\n");
        return 1;
    }
    file.close();
    dialogs.nextChoice = {tarn::CaptureChoice::Outcome::Chosen, {capturePath}};
    window.openChosenCaptures();
    window.findChild<QScrollBar*>(QStringLiteral("HScroll1"))->setValue(std::min(records, 42));
    if (args.size() > 3 && args[3] == QStringLiteral("line")) {
        window.findChild<QCheckBox*>(QStringLiteral("Check1"))->click();
    }
    QApplication::processEvents();
    ok = save(window.grab(), out.filePath(QStringLiteral("main-window.png"))) && ok;

    if (picture) {
        state->imagePath.prefix = QFile::encodeName(out.absolutePath() + u'/').toStdString();
        window.savePicture();
        const QLineEdit* status = window.findChild<QLineEdit*>(QStringLiteral("Text4"));
        std::printf("%s\n", qPrintable(status->text()));
        QApplication::processEvents();
        ok = save(window.grab(), out.filePath(QStringLiteral("main-window-after-picture.png"))) &&
             ok;
    }

    tarn::AboutWindow about;
    about.show();
    QApplication::processEvents();
    ok = save(about.grab(), out.filePath(QStringLiteral("about-window.png"))) && ok;
    return ok ? 0 : 1;
}
