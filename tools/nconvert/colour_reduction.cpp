/*
 * Makes chosen pixels transparent and, when a number of colours is given, maps the others to a
 * palette by median cut. convertPicture first rewrites each pixel as either one clear value or an
 * opaque colour, counting the opaque ones. medianCut groups the counted colours into boxes,
 * appends one palette entry for each box and returns the entry of each colour, which the last pass
 * looks up pixel by pixel. The boxes are index ranges over one shared list, so a split may reorder
 * colours only inside the range it divides.
 */
#include "tools/nconvert/colour_reduction.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tarn::nconvert {

namespace {

// One distinct opaque colour and its number of pixels. The count is at least 1, so a box that
// holds a colour has a total above zero to divide by.
struct ColourCount {
    QRgb colour = 0;
    std::uint64_t count = 0;
};

int channel(QRgb colour, int c) {
    return c == 0 ? qRed(colour) : c == 1 ? qGreen(colour) : qBlue(colour);
}

// A group of the median cut: the colours [begin, end) of the shared list.
struct Box {
    std::size_t begin = 0;
    std::size_t end = 0;
    int widestChannel = 0;
    int width = 0;  // range of the widest channel
};

// Only a strictly larger range replaces the one found before, so ties go to red, then green. As
// the colours are distinct and all opaque, a width of 0 means that the box holds a single one.
Box makeBox(const std::vector<ColourCount>& colours, std::size_t begin, std::size_t end) {
    Box box{begin, end, 0, 0};
    for (int c = 0; c < 3; ++c) {
        int low = 255;
        int high = 0;
        for (std::size_t i = begin; i < end; ++i) {
            low = std::min(low, channel(colours[i].colour, c));
            high = std::max(high, channel(colours[i].colour, c));
        }
        if (high - low > box.width) {
            box.width = high - low;
            box.widestChannel = c;
        }
    }
    return box;
}

// Median cut: the box with the widest colour range is split at the pixel-weighted median of
// that range until there are `limit` boxes or no box holds two colours. Gives the palette
// entry (the weighted mean) of every distinct colour.
std::unordered_map<QRgb, int> medianCut(std::vector<ColourCount> colours, int limit,
                                        std::vector<QRgb>& palette) {
    std::vector<Box> boxes{makeBox(colours, 0, colours.size())};
    while (static_cast<int>(boxes.size()) < limit) {
        auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
            return a.width < b.width;
        });
        if (widest->width == 0) {
            break;  // every box holds a single colour
        }
        // A copy, because the box behind `widest` is overwritten below while its bounds are still
        // needed.
        const Box box = *widest;
        const auto first = colours.begin() + static_cast<std::ptrdiff_t>(box.begin);
        const auto last = colours.begin() + static_cast<std::ptrdiff_t>(box.end);
        std::sort(first, last, [c = box.widestChannel](const ColourCount& a, const ColourCount& b) {
            return channel(a.colour, c) < channel(b.colour, c);
        });
        std::uint64_t total = 0;
        for (auto it = first; it != last; ++it) {
            total += it->count;
        }
        std::uint64_t seen = 0;
        std::size_t split = box.begin;
        // Stops before the colour that would take the left part past half of the pixels. Counts 2,
        // 2, 2, 2 have the half 4 and split after the second colour; counts 5, 1, 1, 1 also have
        // the half 4, stop at once and are moved on to 1 by the next step. The bound box.end - 1
        // leaves a colour for the right part.
        while (split < box.end - 1 && seen + colours[split].count <= total / 2) {
            seen += colours[split].count;
            ++split;
        }
        split = std::max(split, box.begin + 1);  // both halves keep at least one colour
        *widest = makeBox(colours, box.begin, split);
        // Comes after the write through `widest`, since push_back may reallocate the vector and
        // invalidate that iterator.
        boxes.push_back(makeBox(colours, split, box.end));
    }

    std::unordered_map<QRgb, int> entryOf;
    for (const Box& box : boxes) {
        std::uint64_t sum[3] = {0, 0, 0};
        std::uint64_t total = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            for (int c = 0; c < 3; ++c) {
                sum[c] +=
                    static_cast<std::uint64_t>(channel(colours[i].colour, c)) * colours[i].count;
            }
            total += colours[i].count;
        }
        const int entry = static_cast<int>(palette.size());
        // Adding half the total rounds to the nearest value: 10 and 13 with one pixel each give
        // (23 + 1) / 2 = 12. A box with a single colour gives back exactly that colour.
        palette.push_back(qRgb(static_cast<int>((sum[0] + total / 2) / total),
                               static_cast<int>((sum[1] + total / 2) / total),
                               static_cast<int>((sum[2] + total / 2) / total)));
        for (std::size_t i = box.begin; i < box.end; ++i) {
            entryOf[colours[i].colour] = entry;
        }
    }
    return entryOf;
}

}  // namespace

QImage convertPicture(const QImage& image,
                      const std::optional<std::array<int, 3>>& transparentColour,
                      std::optional<int> colours) {
    if (image.isNull()) {
        return {};
    }
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // All transparent pixels share this one value, so they need a single palette entry.
    const QRgb clear = transparentColour ? qRgba((*transparentColour)[0], (*transparentColour)[1],
                                                 (*transparentColour)[2], 0)
                                         : qRgba(0, 0, 0, 0);
    bool anyTransparent = false;
    std::unordered_map<QRgb, std::uint64_t> histogram;
    for (int y = 0; y < argb.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // The alpha is dropped before comparing and storing, so a half-transparent pixel
            // becomes fully opaque.
            const QRgb opaque = line[x] | 0xFF000000u;
            if (qAlpha(line[x]) == 0 ||
                (transparentColour && qRed(opaque) == (*transparentColour)[0] &&
                 qGreen(opaque) == (*transparentColour)[1] &&
                 qBlue(opaque) == (*transparentColour)[2])) {
                line[x] = clear;
                anyTransparent = true;
            } else {
                line[x] = opaque;
                ++histogram[opaque];
            }
        }
    }
    if (!colours) {
        return argb;
    }

    // One palette entry is kept for the transparent pixels, so that no opaque pixel can take
    // it and none of them becomes transparent.
    std::vector<QRgb> palette;
    // With 2 colours and transparent pixels the limit is 1, and all opaque colours are averaged
    // into one entry.
    const int limit = *colours - (anyTransparent ? 1 : 0);
    std::vector<ColourCount> distinct;
    distinct.reserve(histogram.size());
    for (const auto& [colour, count] : histogram) {
        distinct.push_back({colour, count});
    }
    // The map's iteration order is unspecified; sorting gives medianCut the same list for the same
    // picture.
    std::sort(distinct.begin(), distinct.end(),
              [](const ColourCount& a, const ColourCount& b) { return a.colour < b.colour; });
    std::unordered_map<QRgb, int> entryOf;
    // A picture with transparent pixels only has no colours to group, and an empty box would make
    // medianCut divide by zero.
    if (!distinct.empty()) {
        entryOf = medianCut(std::move(distinct), limit, palette);
    }
    // The clear entry follows the opaque ones, so its index is at most *colours - 1 and fits in a
    // byte.
    const int clearEntry = static_cast<int>(palette.size());
    if (anyTransparent) {
        palette.push_back(clear);
    }

    QImage indexed(argb.size(), QImage::Format_Indexed8);
    indexed.setColorTable(QList<QRgb>(palette.begin(), palette.end()));
    for (int y = 0; y < argb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* out = indexed.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            // Each opaque pixel was counted in the first pass, so the lookup finds its colour and
            // inserts nothing.
            out[x] = static_cast<uchar>(qAlpha(in[x]) == 0 ? clearEntry : entryOf[in[x]]);
        }
    }
    return indexed;
}

}  // namespace tarn::nconvert
