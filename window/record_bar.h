#pragma once

#include <QScrollBar>

namespace tarn {

// The record bar HScroll1: a horizontal scroll bar that takes the focus by click and Tab and
// steps through the records with the keys: Left and Up one back, Right and Down one on, Page
// Up and Page Down a page (the window shows one record at a time, so one record), Home and End
// to the first and the last. While its thumb is dragged, every position it passes is reported,
// so the record on display follows the thumb.
//
// QScrollBar inverts its controls so that Down and Page Down move on, as in a document; on a
// horizontal bar that turns Left and Right round too, which this class puts right.
class RecordBar : public QScrollBar {
    Q_OBJECT

public:
    explicit RecordBar(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace tarn
