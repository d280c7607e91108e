#pragma once

#include <QScrollBar>

namespace tarn {

// The record bar HScroll1: a horizontal scroll bar that takes the focus by click and Tab and
// steps through the records with the keys: Left and Up one back, Right and Down one on, Page
// Up and Page Down a tenth of the records (at least one), Home and End to the first and the
// last. While it has the focus, the style's focus frame is drawn round its thumb. While its
// thumb is dragged, every position it passes is reported, so the record on display follows
// the thumb.
//
// QScrollBar inverts its controls so that Down and Page Down move on, as in a document; on a
// horizontal bar that turns Left and Right round too, which this class puts right.
class RecordBar : public QScrollBar {
    Q_OBJECT

public:
    explicit RecordBar(QWidget* parent);

    // How far Page Up and Page Down move: a tenth of the positions, at least one.
    int recordPage() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarn
