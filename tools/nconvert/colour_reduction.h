#pragma once

// What the converter does to a picture: one colour made transparent, and the picture reduced
// to a palette of at most N colours without dithering (every pixel takes the palette colour
// of its group; neighbouring pixels never mix colours to fake another).

#include <QImage>
#include <array>
#include <optional>

namespace tarn::nconvert {

// `image` with every pixel of `transparentColour` (red, green, blue; compared exactly, alpha
// ignored) and every fully transparent pixel made transparent, all others opaque. With
// `colours`, a palette image (Format_Indexed8) of at most that many colours (2..256), the
// transparent one included; a picture that has no more colours keeps them exactly. Without,
// a true-colour image with alpha. Returns a null image for a null input.
QImage convertPicture(const QImage& image,
                      const std::optional<std::array<int, 3>>& transparentColour,
                      std::optional<int> colours);

}  // namespace tarn::nconvert
