#pragma once

#include <array>

#include "decoding/tlm_record.h"
#include "window/panel_frame.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace tarn {

// The channel panel Frame2: for every channel a selector Option1(i), a value box Text1(i)
// and a unit label Label2(i), placed in the grid cell that the channel table gives. Index 0
// exists in all three arrays but lies outside the panel, out of sight.
class ChannelPanel : public PanelFrame {
    Q_OBJECT

public:
    static constexpr int kElements = kChannelCount + 1;

    explicit ChannelPanel(QWidget* parent);

    // Element i of the arrays (0..25); nullptr for another index, and for Label2 of the two
    // mode channels, which have a wide value box in place of a unit label.
    QRadioButton* option1(int index) const;
    QLineEdit* text1(int index) const;
    QLabel* label2(int index) const;

    // The captions of Option1(1) to Option1(25) from the channel table; Option1(0) keeps its own.
    void setSelectorCaptions();

    // The selection's highlight: every selector but Option1(index) cleared, Text1(index) light
    // yellow and all other value boxes white.
    void markSelected(int index);

    void setValueText(int index, const QString& text);
    void clearValues();

signals:
    // The user clicked Option1(index).
    void channelClicked(int index);

private:
    void setBoxColour(int index, const QColor& colour);

    std::array<QRadioButton*, kElements> options_{};
    std::array<QLineEdit*, kElements> boxes_{};
    std::array<QLabel*, kElements> units_{};
    QButtonGroup* group_ = nullptr;
    int yellowBox_ = -1;  // -1 until the first selection: all boxes still grey
};

}  // namespace tarn
