#include "window/own_look.h"

#include <QStyle>
#include <QWidget>

#include "window/window_colours.h"

namespace tarn {

void useOwnLook(QWidget& window, QStyle& style) {
    // Parents before their children.
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets.prepend(&window);
    for (QWidget* widget : widgets) {
        widget->setStyle(&style);
        // A control that set its colours keeps them; every other one takes its parent's, as
        // set now, explicitly: the desktop's palette for its class (QCheckBox, QMenuBar) would
        // otherwise win over the parent's, and a menu, a window of its own, inherits nothing.
        if (!widget->testAttribute(Qt::WA_SetPalette)) {
            const QWidget* parent = widget->parentWidget();
            widget->setPalette(widget == &window || parent == nullptr ? windowPalette()
                                                                      : parent->palette());
        }
    }
}

}  // namespace tarn
