#pragma once

// The program's own pictures, drawn in code: the icon of both windows and the spacecraft
// picture of the about window.

#include <QIcon>
#include <QPixmap>

namespace tarn {

// A small satellite with two solar panels on a dark round backdrop.
QIcon programIcon();

// The icon drawn at one size (size x size pixels), for the desktop's icon themes too.
QPixmap programIconPixmap(int size);

// The spacecraft in orbit over the earth's limb, 256 x 163 pixels. The right-most four columns
// hold only sky, since the about window's edge cuts them off.
QPixmap spacecraftPicture();

}  // namespace tarn
