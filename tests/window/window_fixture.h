#pragma once

// A started main window over its own program state and fake dialogs, the way main() builds it,
// with helpers to fill the record table directly. Its program directory is one of the test's
// own (empty unless given: no conf.ini, no converter), never the directory of the test binary.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "app/program_state.h"
#include "tests/window/fake_dialogs.h"
#include "window/channel_panel.h"
#include "window/main_window.h"
#include "window/value_chart.h"

namespace tarn::testing_support {

class WindowFixture {
public:
    WindowFixture() : WindowFixture(QString()) {}

    // `programDirectory` empty: a new empty directory.
    explicit WindowFixture(const QString& programDirectory)
        : directory(programDirectory.isEmpty() ? emptyDirectory.path() : programDirectory),
          state(std::make_unique<ProgramState>()),
          window(std::make_unique<MainWindow>(*state, dialogs,
                                              QFile::encodeName(directory).toStdString())) {
        window->startUp();
        window->show();
    }

    // Replaces the table's content with `count` records as a decoded batch would leave it:
    // record r holds r in channel 11, the call sign of TARN-6A and a reception time whose
    // seconds count the records.
    void fillRecords(int count) {
        state->records.resetCount();
        for (int r = 1; r <= count; ++r) {
            state->records.addRecord(record(r));
        }
    }

    static TlmRecord record(int r) {
        TlmRecord rec;
        rec.value[11] = r;
        rec.value[2] = 1.5 * r;
        rec.path = "QZ7RA  -> CQ    ";
        char time[32];
        std::snprintf(time, sizeof time, "2018-08-12 %02d:%02d:%02d", r / 3600 % 24, r / 60 % 60,
                      r % 60);
        rec.rxTime = time;
        return rec;
    }

    // The scroll bar moved by the user to `position`.
    void scrollTo(int position) { window->hScroll1()->setValue(position); }

    template <typename T>
    T* control(const QString& name) const {
        return window->findChild<T*>(name);
    }
    QLineEdit* text1(int i) const { return window->channelPanel().text1(i); }
    QRadioButton* option1(int i) const { return window->channelPanel().option1(i); }
    QString counter() const { return control<QLineEdit>(QStringLiteral("Text2"))->text(); }
    QString frame1Caption() const { return control<QGroupBox>(QStringLiteral("Frame1"))->title(); }
    QString label7() const { return control<QLabel>(QStringLiteral("Label7"))->text(); }
    QString label3() const { return control<QLabel>(QStringLiteral("Label3"))->text(); }
    ValueChart& chart() const { return window->chart(); }

    QString statusText() const { return control<QLineEdit>(QStringLiteral("Text4"))->text(); }

    QTemporaryDir emptyDirectory;
    QString directory;
    std::unique_ptr<ProgramState> state;
    FakeDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

}  // namespace tarn::testing_support
