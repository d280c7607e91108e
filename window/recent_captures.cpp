/*
 * Keeps the recent capture lists in QSettings and offers them as the items of a menu. The settings
 * are the only store: rebuild() and remember() read them anew through load(), and no copy is held
 * between calls. remember() puts a list in front, writes all of them back and rebuilds the menu,
 * which is also rebuilt just before it opens. Choosing an item emits listChosen() with that item's
 * paths.
 */
#include "window/recent_captures.h"

#include <QAction>
#include <QByteArray>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

#include <algorithm>

#include "window/window_texts.h"

namespace tarn {

using namespace Qt::StringLiterals;

namespace {

using CaptureLists = std::vector<std::vector<std::string>>;

constexpr auto kKept = static_cast<std::size_t>(RecentCaptures::kKept);

// An array of lists, each an array of paths stored as bytes, so that every file name survives
// whatever its encoding.
const QString kListsArray = u"RecentCaptureLists"_s;
const QString kCapturesArray = u"captures"_s;
const QString kPathKey = u"path"_s;

CaptureLists load() {
    QSettings settings;
    CaptureLists lists;
    const int count = settings.beginReadArray(kListsArray);
    // The limit counts the lists taken, not the entries read, so a stored list without a usable
    // path does not use up one of the kKept places.
    for (int i = 0; i < count && lists.size() < kKept; ++i) {
        settings.setArrayIndex(i);
        std::vector<std::string> list;
        const int captures = settings.beginReadArray(kCapturesArray);
        for (int c = 0; c < captures; ++c) {
            settings.setArrayIndex(c);
            const QByteArray path = settings.value(kPathKey).toByteArray();
            if (!path.isEmpty()) {
                list.push_back(path.toStdString());
            }
        }
        // Ends the inner array only; the next setArrayIndex(i) applies to the outer one again.
        settings.endArray();
        if (!list.empty()) {
            lists.push_back(std::move(list));
        }
    }
    settings.endArray();
    return lists;
}

void store(const CaptureLists& lists) {
    QSettings settings;
    // A shorter array written over a longer one would leave the old entries beyond its end in the
    // settings.
    settings.remove(kListsArray);
    settings.beginWriteArray(kListsArray, static_cast<int>(lists.size()));
    for (std::size_t i = 0; i < lists.size(); ++i) {
        settings.setArrayIndex(static_cast<int>(i));
        settings.beginWriteArray(kCapturesArray, static_cast<int>(lists[i].size()));
        for (std::size_t c = 0; c < lists[i].size(); ++c) {
            settings.setArrayIndex(static_cast<int>(c));
            settings.setValue(kPathKey, QByteArray::fromStdString(lists[i][c]));
        }
        settings.endArray();
    }
    settings.endArray();
}

// "&3 /logs/pass-a.kss and 2 more": the item's number as its shortcut key, and the path with
// its "&" doubled, which would otherwise mark a shortcut key of its own.
QString itemText(std::size_t index, const std::vector<std::string>& list) {
    QString path = localText(list.front());
    path.replace(u'&', u"&&"_s);
    QString text = u"&"_s + QString::number(index + 1) + u' ' + path;
    if (list.size() > 1) {
        text += u" and "_s + QString::number(list.size() - 1) + u" more"_s;
    }
    return text;
}

bool anyExists(const std::vector<std::string>& list) {
    return std::any_of(list.begin(), list.end(),
                       [](const std::string& path) { return QFileInfo::exists(localText(path)); });
}

}  // namespace

RecentCaptures::RecentCaptures(QMenu* menu) : QObject(menu), menu_(menu) {
    // A QMenu does not show its items' tool tips unless told to, and the full paths are only
    // there.
    menu_->setToolTipsVisible(true);
    connect(menu_, &QMenu::aboutToShow, this, &RecentCaptures::rebuild);
    // The first filling cannot wait for aboutToShow: a submenu whose action is disabled for want
    // of items never opens.
    rebuild();
}

std::vector<std::vector<std::string>> RecentCaptures::lists() const {
    return load();
}

void RecentCaptures::remember(const std::vector<std::string>& list) {
    if (list.empty()) {
        return;
    }
    CaptureLists lists = load();
    // Only a list with the same paths in the same order counts as the same. With 8 stored, a new
    // list makes 9 and the last is dropped; one already stored leaves 7 and makes 8 again, so
    // nothing is lost.
    std::erase(lists, list);
    lists.insert(lists.begin(), list);
    if (lists.size() > kKept) {
        lists.resize(kKept);
    }
    store(lists);
    rebuild();
}

void RecentCaptures::setBusy(bool busy) {
    busy_ = busy;
    // The items left by the last rebuild() stand for the stored lists here, which saves reading
    // the settings. rebuild() applies the same rule, so a rebuild during a batch does not enable
    // the menu.
    menu_->menuAction()->setEnabled(!busy_ && !menu_->actions().isEmpty());
}

void RecentCaptures::rebuild() {
    // The menu owns its items, so clear() deletes them and their connections go too.
    menu_->clear();
    const CaptureLists lists = load();
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const std::vector<std::string>& list = lists[i];
        QAction* item = menu_->addAction(itemText(i, list));
        item->setObjectName(u"MenuFileRecent("_s + QString::number(i) + u')');
        QStringList paths;
        for (const std::string& path : list) {
            paths.append(localText(path));
        }
        item->setToolTip(paths.join(u'\n'));
        item->setEnabled(anyExists(list));
        // The lambda holds its own copy of the list, as `lists` is gone when rebuild() returns.
        connect(item, &QAction::triggered, this, [this, list] { emit listChosen(list); });
    }
    menu_->menuAction()->setEnabled(!busy_ && !lists.empty());
}

}  // namespace tarn
