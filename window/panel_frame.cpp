#include "window/panel_frame.h"

#include <QPainter>

#include "window/window_colours.h"

namespace tarn {

namespace {

// The two lines of an etched border: a shadow line with a light line one pixel below and to
// the right of it.
const QColor kShadow(160, 160, 160);
const QColor kLight(255, 255, 255);

}  // namespace

PanelFrame::PanelFrame(QWidget* parent) : QGroupBox(parent) {
    // Every pixel is painted here, so nothing of the parent needs to be drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PanelFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect all = rect();
    painter.fillRect(all, windowGrey());
    if (all.width() < 2 || all.height() < 2) {
        return;
    }
    // An outline drawn with a one-pixel pen runs from left to left + width: the shadow on the
    // first row and column and on the last but one, the light line one pixel further in.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kLight, 0));
    painter.drawRect(all.adjusted(1, 1, -1, -1));
    painter.setPen(QPen(kShadow, 0));
    painter.drawRect(all.adjusted(0, 0, -2, -2));

    const QString caption = title();
    if (!caption.isEmpty()) {
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect line(kCaptionLeft, kCaptionTop, all.width() - 2 * kCaptionLeft,
                         fontMetrics().height());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    }
}

}  // namespace tarn
