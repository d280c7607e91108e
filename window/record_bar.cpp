#include "window/record_bar.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>

#include <algorithm>

namespace tarn {

RecordBar::RecordBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
    setFocusPolicy(Qt::StrongFocus);
    setTracking(true);
}

int RecordBar::recordPage() const {
    return std::max(1, (maximum() - minimum() + 1) / 10);
}

void RecordBar::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (event->modifiers() != Qt::NoModifier) {
        QScrollBar::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        const bool onwards = (key == Qt::Key_Right) != isRightToLeft();
        triggerAction(onwards ? SliderSingleStepAdd : SliderSingleStepSub);
        event->accept();
        return;
    }
    // Not by the page step: the bar takes the size of its thumb from that, and the layout's
    // thumb is the one of a page of one record.
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        setValue(value() + (key == Qt::Key_PageDown ? recordPage() : -recordPage()));
        event->accept();
        return;
    }
    QScrollBar::keyPressEvent(event);
}

void RecordBar::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    if (!hasFocus()) {
        return;
    }
    QStyleOptionSlider bar;
    initStyleOption(&bar);
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.rect =
        style()->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider, this);
    // Fusion, like most styles, draws the frame only after the focus came by a key; here it
    // is the sign that the keys step through the records, whichever way the focus came.
    frame.state |= QStyle::State_KeyboardFocusChange;
    frame.backgroundColor = palette().color(QPalette::Button);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
}

}  // namespace tarn
