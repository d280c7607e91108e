/*
 * Sorts capture paths by collating decoded copies of them and then moves the original byte strings
 * into the order found. The two overloads differ only in the locale of the collator they make;
 * sortWith sets the comparison options and does the rest.
 */
#include "window/capture_list_order.h"

#include <QCollator>
#include <QString>
#include <algorithm>
#include <numeric>

namespace tarn {

namespace {

std::vector<std::string> sortWith(QCollator& collator, std::vector<std::string> paths) {
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    collator.setIgnorePunctuation(false);

    // The keys are compared as text; the paths themselves stay bytes, which no decoding may
    // change on their way back.
    std::vector<QString> keys;
    keys.reserve(paths.size());
    for (const std::string& path : paths) {
        keys.push_back(QString::fromUtf8(QByteArray::fromStdString(path)));
    }
    std::vector<std::size_t> order(paths.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Indexes are sorted in place of paths, so keys and paths stay aligned: for "b", "A" the order
    // becomes 1, 0.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return collator.compare(keys[a], keys[b]) < 0;
    });

    std::vector<std::string> sorted;
    sorted.reserve(paths.size());
    for (const std::size_t i : order) {
        // Each index occurs once in the order, so no path is moved from twice.
        sorted.push_back(std::move(paths[i]));
    }
    return sorted;
}

}  // namespace

std::vector<std::string> sortCaptureList(std::vector<std::string> paths) {
    QCollator collator;
    return sortWith(collator, std::move(paths));
}

std::vector<std::string> sortCaptureList(std::vector<std::string> paths, const QLocale& locale) {
    QCollator collator(locale);
    return sortWith(collator, std::move(paths));
}

}  // namespace tarn
