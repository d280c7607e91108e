#pragma once

#include <QApplication>

#include <vector>

#include "window/dialogs.h"

namespace tarn::testing_support {

// Answers at once and keeps what was asked, so a test never waits on a modal dialog.
class FakeDialogs final : public Dialogs {
public:
    struct Message {
        enum class Kind { OpenError, Error, Notice } kind;
        QString text;
        // Whether the busy pointer was still up when the box appeared.
        bool busyPointer;
    };

    CaptureChoice chooseCaptureFiles(QWidget*) override {
        ++chooserShown;
        return nextChoice;
    }
    void showOpenError(QWidget*, const QString& text) override {
        add(Message::Kind::OpenError, text);
    }
    void showError(QWidget*, const QString& text) override { add(Message::Kind::Error, text); }
    void showNotice(QWidget*, const QString&, const QString& text) override {
        add(Message::Kind::Notice, text);
    }
    ListenChoice askListenServer(QWidget*, const ListenChoice& proposed,
                                 const ListenOffer& offer) override {
        proposedServers.push_back(proposed);
        offers.push_back(offer);
        return nextListen;
    }

    CaptureChoice nextChoice;
    int chooserShown = 0;
    ListenChoice nextListen;
    // What the listen dialog was opened with, each time.
    std::vector<ListenChoice> proposedServers;
    std::vector<ListenOffer> offers;
    std::vector<Message> messages;

private:
    void add(Message::Kind kind, const QString& text) {
        messages.push_back({kind, text, QApplication::overrideCursor() != nullptr});
    }
};

}  // namespace tarn::testing_support
