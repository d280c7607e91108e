#pragma once

#include <QGroupBox>

namespace tarn {

// A panel of the main window (Frame1, Frame2), drawn by itself rather than by the style, so
// that it looks the same under every style and palette: the window's grey exactly, an etched
// border along the panel's own edges (its top line on the panel's first row of pixels), and
// the caption, if any, in the panel's font and text colour inside the top border, from
// kCaptionLeft on. The children are placed by the caller; the panel lays nothing out.
class PanelFrame : public QGroupBox {
    Q_OBJECT

public:
    // Pixels from the panel's left edge to its caption, and from its top edge to the top of
    // the caption's line.
    static constexpr int kCaptionLeft = 8;
    static constexpr int kCaptionTop = 1;

    explicit PanelFrame(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarn
