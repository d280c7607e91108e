#pragma once

// The grey of the main window and of its panels: the background of the window, the panels,
// the value boxes before the first selection and the chart, and the colour the picture
// converter makes transparent, so that a picture of the window has a transparent ground.

namespace tarn {

struct RgbColour {
    int red = 0;
    int green = 0;
    int blue = 0;
};

inline constexpr RgbColour kWindowGrey{240, 240, 240};

}  // namespace tarn
