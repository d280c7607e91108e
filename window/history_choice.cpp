/*
 * Turns the history window's choice into stored settings and back, and into the satellites to draw
 * or to ask for. Enums are stored as names through tables indexed by enum value; loading checks
 * each channel, name and custom range and falls back where one does not hold. Loading and saving
 * must use the same keys and tables.
 */
#include "window/history_choice.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <array>

#include "decoding/tlm_record.h"

namespace tarn {

using namespace Qt::StringLiterals;

namespace {

// The names the settings keep, so that a reordered enum does not change what was chosen.
constexpr std::array kSatelliteNames{u"A", u"B", u"both"};
// An entry's position is its enum value, so a table must follow its enum's declaration order: "7
// days" at index 2 is HistoryPreset::Week.
constexpr std::array kStyleNames{u"points", u"lines", u"both"};
constexpr std::array kPresetNames{u"last pass", u"24 hours", u"7 days",
                                  u"30 days",   u"all",      u"custom"};

// A missing setting reads as an empty string, which matches no name and so gives the fallback.
template <typename Enum, std::size_t N>
Enum named(const std::array<const char16_t*, N>& names, const QString& name, Enum fallback) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name == QString::fromUtf16(names[i])) {
            return static_cast<Enum>(i);
        }
    }
    return fallback;
}

// The index is not checked: every enumerator needs an entry in its table.
template <typename Enum, std::size_t N>
QString nameOf(const std::array<const char16_t*, N>& names, Enum value) {
    return QString::fromUtf16(names[static_cast<std::size_t>(value)]);
}

}  // namespace

std::vector<Satellite> satellitesOf(HistorySatellites satellites) {
    switch (satellites) {
    case HistorySatellites::A:
        return {Satellite::A};
    case HistorySatellites::B:
        return {Satellite::B};
    case HistorySatellites::Both:
        break;
    }
    return {Satellite::A, Satellite::B};
}

std::optional<Satellite> satelliteFilter(HistorySatellites satellites) {
    const std::vector<Satellite> list = satellitesOf(satellites);
    return list.size() == 1 ? std::optional(list.front()) : std::nullopt;
}

HistoryChoice loadHistoryChoice(QSettings& settings) {
    HistoryChoice choice;
    settings.beginGroup(u"HistoryWindow"_s);
    // A missing key keeps the default channel 1; a key without any valid channel gives an empty
    // list.
    if (settings.contains(u"channels"_s)) {
        std::vector<int> channels;
        for (const QString& text : settings.value(u"channels"_s).toStringList()) {
            bool number = false;
            const int channel = text.toInt(&number);
            // Entries are dropped one by one, not the whole list: 3, 3, 40, x, 7 loads as 3, 7.
            if (number && channel >= 1 && channel <= kChannelCount &&
                std::find(channels.begin(), channels.end(), channel) == channels.end() &&
                channels.size() < HistoryChoice::kMostChannels) {
                channels.push_back(channel);
            }
        }
        choice.channels = channels;
    }
    choice.satellites =
        named(kSatelliteNames, settings.value(u"satellites"_s).toString(), choice.satellites);
    choice.style = named(kStyleNames, settings.value(u"style"_s).toString(), choice.style);
    choice.preset = named(kPresetNames, settings.value(u"range"_s).toString(), choice.preset);
    choice.fromMillis = settings.value(u"from"_s).toLongLong();
    choice.toMillis = settings.value(u"to"_s).toLongLong();
    // Missing bounds read as 0 and 0, so a custom range without them also falls back to the
    // default preset.
    if (choice.preset == HistoryPreset::Custom && choice.toMillis <= choice.fromMillis) {
        choice.preset = HistoryChoice{}.preset;
    }
    settings.endGroup();
    return choice;
}

void saveHistoryChoice(QSettings& settings, const HistoryChoice& choice) {
    settings.beginGroup(u"HistoryWindow"_s);
    QStringList channels;
    // The order is kept, since it decides the colours and axes of the plot.
    for (const int channel : choice.channels) {
        channels.append(QString::number(channel));
    }
    settings.setValue(u"channels"_s, channels);
    settings.setValue(u"satellites"_s, nameOf(kSatelliteNames, choice.satellites));
    settings.setValue(u"style"_s, nameOf(kStyleNames, choice.style));
    settings.setValue(u"range"_s, nameOf(kPresetNames, choice.preset));
    settings.setValue(u"from"_s, choice.fromMillis);
    settings.setValue(u"to"_s, choice.toMillis);
    settings.endGroup();
}

}  // namespace tarn
