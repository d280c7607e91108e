#pragma once

// A started main window over its own program state and fake dialogs, the way main() builds it,
// with helpers to fill the record table directly. Its program directory is one of the test's
// own (empty unless given: no conf.ini, no converter), never the directory of the test binary.
// The user's settings (the recent capture lists) go to a directory of the test's own as well
// (a new empty one unless given), never to the user's real settings.

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "state/program_state.h"
#include "tests/window/fake_dialogs.h"
#include "window/channel_panel.h"
#include "window/main_window.h"
#include "window/value_chart.h"

namespace tarn::testing_support {

class WindowFixture {
    static QString withArchiveOff(const QString& directory) {
        QFile conf(directory + QStringLiteral("/conf.ini"));
        if (conf.open(QIODevice::WriteOnly)) {
            conf.write("ARCHIVE=NO\n");
        }
        return directory;
    }

public:
    WindowFixture() : WindowFixture(QString()) {}

    // `programDirectory` and `settingsDirectory` empty: a new directory each, the program's
    // with a conf.ini that turns the archive off, so that a test's batches are its own.
    explicit WindowFixture(const QString& programDirectory,
                           const QString& settingsDirectory = QString())
        : directory(programDirectory.isEmpty() ? withArchiveOff(emptyDirectory.path())
                                               : programDirectory),
          settings(useSettingsIn(settingsDirectory.isEmpty() ? emptySettings.path()
                                                             : settingsDirectory)),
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
    void scrollTo(int position) { hScroll1()->setValue(position); }

    // The control of the window with the object name `name`; the test fails without one.
    template <typename T>
    T* control(const QString& name) const {
        T* found = window->findChild<T*>(name);
        if (found == nullptr) {
            qFatal("the window has no control %s", qPrintable(name));
        }
        return found;
    }
    static QString element(const char* array, int index) {
        return QString::fromLatin1(array) + u'(' + QString::number(index) + u')';
    }
    ChannelPanel* panel() const { return control<ChannelPanel>(QStringLiteral("Frame2")); }
    QLineEdit* text1(int i) const { return control<QLineEdit>(element("Text1", i)); }
    QRadioButton* option1(int i) const { return control<QRadioButton>(element("Option1", i)); }
    QLabel* label2(int i) const { return window->findChild<QLabel*>(element("Label2", i)); }
    QCheckBox* check1() const { return control<QCheckBox>(QStringLiteral("Check1")); }
    QPushButton* command1() const { return control<QPushButton>(QStringLiteral("Command1")); }
    QScrollBar* hScroll1() const { return control<QScrollBar>(QStringLiteral("HScroll1")); }
    QString counter() const { return control<QLineEdit>(QStringLiteral("Text2"))->text(); }
    QString frame1Caption() const { return control<QGroupBox>(QStringLiteral("Frame1"))->title(); }
    QString label7() const { return control<QLabel>(QStringLiteral("Label7"))->text(); }
    QString label3() const { return control<QLabel>(QStringLiteral("Label3"))->text(); }
    ValueChart& chart() const { return *control<ValueChart>(QStringLiteral("MSChart1")); }
    // The about window while it is shown, else nullptr.
    static QWidget* aboutWindow() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QStringLiteral("Info") && widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }

    // The whole status text; the line shows it cut in the middle where it is too long.
    QString statusText() const { return control<QLineEdit>(QStringLiteral("Text4"))->toolTip(); }

    // Where QSettings keeps the user's settings from now on; returns `directory`.
    static QString useSettingsIn(const QString& directory) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, directory);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, directory);
        return directory;
    }

    QTemporaryDir emptyDirectory;
    QString directory;
    QTemporaryDir emptySettings;
    QString settings;
    std::unique_ptr<ProgramState> state;
    FakeDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

}  // namespace tarn::testing_support
