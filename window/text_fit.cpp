/*
 * Measures the room that controls leave for their text, and narrows a font until a text fits a
 * given width.
 */
#include "window/text_fit.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace tarn {

QFont fittingFont(QFont font, const QString& text, int width) {
    // 0 stands for the face's own width.
    int stretch = font.stretch() > 0 ? font.stretch() : QFont::Unstretched;
    // Measured anew at each step. From 100 there are at most 15 steps down to 85; a font that is
    // already that narrow comes back unchanged.
    while (QFontMetrics(font).horizontalAdvance(text) > width && stretch > kNarrowestStretch) {
        font.setStretch(--stretch);
    }
    return font;
}

int textRoom(const QLineEdit& box) {
    constexpr int kClearEachSide = 2;
    constexpr int kCursor = 2;
    const int frame =
        box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &box) : 0;
    const QMargins margins = box.textMargins();
    // A box 100 pixels wide with a frame of 2 and no margins leaves 100 - 4 - 4 - 2 = 90.
    return box.width() - 2 * frame - margins.left() - margins.right() - 2 * kClearEachSide -
           kCursor;
}

int captionRoom(const QRadioButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    // initFrom() fills in only what all widgets share, so the caption is set here.
    option.text = button.text();
    return button.style()->subElementRect(QStyle::SE_RadioButtonContents, &option, &button).width();
}

}  // namespace tarn
