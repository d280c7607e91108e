#include "window/channel_panel.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "decoding/channel_table.h"
#include "window/text_fit.h"
#include "window/twips.h"
#include "window/ui_font.h"
#include "window/window_colours.h"

namespace tarn {

using namespace Qt::StringLiterals;

namespace {

// Grid of the panel, in twips inside Frame2.
constexpr std::array<int, 3> kColumnEdges{120, 3480, 6840};
constexpr int kRowPitch = 240;
constexpr int kBoxOffset = 1920;
constexpr int kUnitOffset = 2760;
constexpr int kSelectorWidth = 1815;
constexpr int kSelectorHeight = 255;
constexpr int kBoxWidth = 735;
constexpr int kWideBoxWidth = 4095;
constexpr int kBoxHeight = 285;
constexpr int kUnitWidth = 375;
constexpr int kUnitHeight = 255;
// Element 0 sits beyond the right edge of the window's client area (10290 twips), where the
// panel clips it away.
constexpr int kHiddenColumnEdge = 10320;

const QColor kWhite(255, 255, 255);
const QColor kLightYellow(255, 255, 192);

QString arrayName(const char16_t* name, int index) {
    return QString::fromUtf16(name) + u'(' + QString::number(index) + u')';
}

QString fromView(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ChannelPanel::ChannelPanel(QWidget* parent) : PanelFrame(parent), group_(new QButtonGroup(this)) {
    setObjectName(u"Frame2"_s);
    setFont(standardFont());
    QPalette panelPalette = palette();
    panelPalette.setColor(QPalette::WindowText, QColor(128, 128, 128));
    setPalette(panelPalette);
    // The grey belongs to the panel's own text; its controls keep black text.
    QPalette controlPalette = panelPalette;
    controlPalette.setColor(QPalette::WindowText, Qt::black);
    controlPalette.setColor(QPalette::Base, windowGrey());

    for (int i = 0; i < kElements; ++i) {
        const Channel& channel = channelAt(i);
        const int left = i == 0 ? kHiddenColumnEdge : kColumnEdges[channel.cell.column - 1];
        const int top = i == 0 ? kRowPitch : kRowPitch * channel.cell.row;

        auto* option = new QRadioButton(this);
        option->setObjectName(arrayName(u"Option1", i));
        option->setGeometry(twips::rect(left, top, kSelectorWidth, kSelectorHeight));
        option->setPalette(controlPalette);
        // Tab reaches a selector, a click does not take the focus from the record bar: its
        // keys go on stepping through the records while channels are chosen by mouse.
        option->setFocusPolicy(Qt::TabFocus);
        if (i == 0) {
            option->setText(u"Option1"_s);
        }
        group_->addButton(option, i);
        options_[i] = option;

        auto* box = new QLineEdit(this);
        box->setObjectName(arrayName(u"Text1", i));
        box->setReadOnly(true);
        box->setPalette(controlPalette);
        const int boxWidth = channel.hasUnitLabel ? kBoxWidth : kWideBoxWidth;
        box->setGeometry(twips::rect(left + kBoxOffset, top, boxWidth, kBoxHeight));
        boxes_[i] = box;

        if (channel.hasUnitLabel) {
            auto* unit = new QLabel(fromView(channel.unit), this);
            unit->setObjectName(arrayName(u"Label2", i));
            unit->setPalette(controlPalette);
            unit->setGeometry(twips::rect(left + kUnitOffset, top, kUnitWidth, kUnitHeight));
            units_[i] = unit;
        }
        if (i == 0) {
            option->setFocusPolicy(Qt::NoFocus);
            box->setFocusPolicy(Qt::NoFocus);
        }
    }
    connect(group_, &QButtonGroup::idClicked, this, &ChannelPanel::channelClicked);
}

QRadioButton* ChannelPanel::option1(int index) const {
    return index >= 0 && index < kElements ? options_[index] : nullptr;
}

QLineEdit* ChannelPanel::text1(int index) const {
    return index >= 0 && index < kElements ? boxes_[index] : nullptr;
}

QLabel* ChannelPanel::label2(int index) const {
    return index >= 0 && index < kElements ? units_[index] : nullptr;
}

void ChannelPanel::setSelectorCaptions() {
    for (int i = 1; i < kElements; ++i) {
        QRadioButton* option = options_[i];
        option->setText(fromView(channelAt(i).caption));
        option->setFont(fittingFont(standardFont(), option->text(), captionRoom(*option)));
    }
}

void ChannelPanel::markSelected(int index) {
    if (index < 0 || index >= kElements) {
        return;
    }
    // An exclusive group keeps one button checked; clearing the others while the selected one
    // is not checked (a selection made by the program, not by a click) needs it lifted.
    if (QAbstractButton* checked = group_->checkedButton(); checked && checked != options_[index]) {
        group_->setExclusive(false);
        checked->setChecked(false);
        group_->setExclusive(true);
    }
    if (yellowBox_ < 0) {
        for (int j = 0; j < kElements; ++j) {
            setBoxColour(j, kWhite);
        }
    } else if (yellowBox_ != index) {
        setBoxColour(yellowBox_, kWhite);
    }
    setBoxColour(index, kLightYellow);
    yellowBox_ = index;
}

void ChannelPanel::setValueText(int index, const QString& text) {
    if (index >= 0 && index < kElements) {
        QLineEdit* box = boxes_[index];
        // The longest mode names are a little wider than their boxes in the faces at hand: they
        // are set narrower, so that they are read whole.
        if (const QFont fitted = fittingFont(standardFont(), text, textRoom(*box));
            fitted != box->font()) {
            box->setFont(fitted);
        }
        box->setText(text);
        // A text box scrolls to its cursor, which setText leaves at the end: a text still wider
        // than its box would show its end. It is read from its first character.
        box->setCursorPosition(0);
    }
}

void ChannelPanel::clearValues() {
    for (QLineEdit* box : boxes_) {
        box->clear();
    }
}

void ChannelPanel::setBoxColour(int index, const QColor& colour) {
    QPalette boxPalette = boxes_[index]->palette();
    boxPalette.setColor(QPalette::Base, colour);
    boxes_[index]->setPalette(boxPalette);
}

}  // namespace tarn
