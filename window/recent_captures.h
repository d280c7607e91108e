#pragma once

#include <QObject>

#include <string>
#include <vector>

class QMenu;

namespace tarn {

// File -> "Open Recent": the capture lists of the last batches, newest first, kept in the
// user's settings (QSettings under the application's organization and name) so that they
// outlive the run. A list chosen again moves to the top instead of being listed twice. Each
// item names the list's first capture and how many follow (its tool tip names them all); an
// item whose captures have all gone is shown disabled, judged anew each time the menu opens.
// Choosing an item asks for its list to be opened like a choice in the dialog.
class RecentCaptures : public QObject {
    Q_OBJECT

public:
    // How many lists are kept.
    static constexpr int kKept = 8;

    // Fills `menu` (owned by the window) with the stored lists and keeps it up to date.
    explicit RecentCaptures(QMenu* menu);

    // The stored lists, newest first; paths as the file system's bytes.
    std::vector<std::vector<std::string>> lists() const;

    // `list` (a capture list in its sorted order) goes to the top; the oldest beyond kKept go.
    void remember(const std::vector<std::string>& list);

    // While a batch runs, no list can be chosen.
    void setBusy(bool busy);

signals:
    void listChosen(const std::vector<std::string>& list);

private:
    // The menu's items from the stored lists, each enabled while one of its captures exists.
    void rebuild();

    QMenu* menu_;
    bool busy_ = false;
};

}  // namespace tarn
