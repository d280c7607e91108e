/*
 * Pushes and pops Qt's application-wide stack of override cursors, so nested guards unwind in
 * turn.
 */
#include "window/busy_cursor.h"

#include <QApplication>
#include <QCursor>

namespace tarn {

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

}  // namespace tarn
