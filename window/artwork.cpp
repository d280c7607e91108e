/*
 * Paints the program's pictures at run time: a round icon in several sizes and a fixed scene of
 * spacecraft, stars and earth. Both use paintSpacecraft(), which draws around the painter's
 * origin, so its callers translate and rotate first. Layers go from back to front, each covering
 * parts of those before it, so the order of the drawing steps matters.
 */
#include "window/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdint>

namespace tarn {

namespace {

// The spacecraft centred on the painter's origin, `span` wide from panel tip to panel tip.
void paintSpacecraft(QPainter& p, double span, bool detailed) {
    const double body = span * 0.22;
    const double panelLength = span * 0.36;
    const double panelHeight = body * 0.72;
    // What body and panels leave, split over two struts. For a span of 196 the body is 43.12 and
    // each panel 70.56, so each strut is 5.88.
    const double strut = (span - body - 2 * panelLength) / 2;

    // Antennas first, so that the body covers their roots.
    if (detailed) {
        p.setPen(QPen(QColor(225, 225, 230), std::max(1.0, span / 160)));
        // In Qt y grows downwards: two antennas spread down and outwards, the third points
        // straight up, before the caller's rotation.
        p.drawLine(QPointF(-body * 0.3, body / 2), QPointF(-body * 0.9, body * 1.6));
        p.drawLine(QPointF(body * 0.3, body / 2), QPointF(body * 0.9, body * 1.6));
        p.drawLine(QPointF(0, -body / 2), QPointF(0, -body * 1.3));
    }

    // Struts between body and panels.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(170, 170, 175));
    // The floor keeps the struts visible in small icons: at 16 pixels the share alone would be
    // about 0.28.
    const double strutThickness = std::max(1.0, panelHeight * 0.12);
    p.drawRect(QRectF(-body / 2 - strut, -strutThickness / 2, strut, strutThickness));
    p.drawRect(QRectF(body / 2, -strutThickness / 2, strut, strutThickness));

    // Solar panels, each a grid of cells.
    const int columns = detailed ? 5 : 2;
    const int rows = detailed ? 2 : 1;
    for (const double side : {-1.0, 1.0}) {
        // The rectangle needs its left edge, so the left panel starts a full panel length beyond
        // its strut. With a span of 196 the panels run from -98 and to 98.
        const double left = side < 0 ? -body / 2 - strut - panelLength : body / 2 + strut;
        const QRectF panel(left, -panelHeight / 2, panelLength, panelHeight);
        QLinearGradient shine(panel.topLeft(), panel.bottomRight());
        shine.setColorAt(0, QColor(60, 90, 170));
        shine.setColorAt(1, QColor(20, 35, 100));
        p.setBrush(shine);
        p.setPen(QPen(QColor(190, 190, 200), std::max(0.8, span / 200)));
        p.drawRect(panel);
        p.setPen(QPen(QColor(120, 150, 220, 160), std::max(0.6, span / 300)));
        // Starts at 1 because the outline already draws the outer edges: five columns need four
        // lines, and a single row needs none.
        for (int c = 1; c < columns; ++c) {
            const double x = panel.left() + panel.width() * c / columns;
            p.drawLine(QPointF(x, panel.top()), QPointF(x, panel.bottom()));
        }
        for (int r = 1; r < rows; ++r) {
            const double y = panel.top() + panel.height() * r / rows;
            p.drawLine(QPointF(panel.left(), y), QPointF(panel.right(), y));
        }
    }

    // The body: a cube in gold foil with a lighter front face.
    const QRectF cube(-body / 2, -body / 2, body, body);
    QLinearGradient foil(cube.topLeft(), cube.bottomRight());
    foil.setColorAt(0, QColor(235, 200, 95));
    foil.setColorAt(1, QColor(160, 115, 35));
    p.setBrush(foil);
    p.setPen(QPen(QColor(110, 80, 25), std::max(0.8, span / 180)));
    p.drawRect(cube);
    if (detailed) {
        p.setBrush(QColor(250, 230, 160, 120));
        p.setPen(Qt::NoPen);
        p.drawRect(cube.adjusted(body * 0.18, body * 0.18, -body * 0.18, -body * 0.18));
        p.setBrush(QColor(40, 40, 50));
        p.drawEllipse(QPointF(0, 0), body * 0.12, body * 0.12);
    }
}

}  // namespace

QPixmap programIconPixmap(int size) {
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents, and the corners outside the disc are never painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient sky(size / 2.0, size / 2.0, size / 2.0);
    sky.setColorAt(0, QColor(40, 60, 120));
    sky.setColorAt(1, QColor(10, 18, 50));
    p.setBrush(sky);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(0, 0, size, size));
    // Translating before rotating makes the spacecraft turn about the icon's centre.
    p.translate(size / 2.0, size / 2.0);
    p.rotate(-25);
    // Below 32 pixels, so at 16 and 24, antennas and fine cells are left out.
    paintSpacecraft(p, size * 0.92, size >= 32);
    // Ends painting before the pixmap is returned, so that no active painter is left on it.
    p.end();
    return pixmap;
}

QIcon programIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64}) {
        icon.addPixmap(programIconPixmap(size));
    }
    return icon;
}

QPixmap spacecraftPicture() {
    constexpr int kWidth = 256;
    constexpr int kHeight = 163;
    QPixmap pixmap(kWidth, kHeight);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(4, 8, 28));
    sky.setColorAt(1, QColor(14, 24, 62));
    p.fillRect(pixmap.rect(), sky);

    // Stars from a fixed sequence, so the picture is the same on every run.
    std::uint32_t seed = 20180812u;
    auto next = [&seed] {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same
        // everywhere. The shift drops the low bits, which repeat soonest in such a generator.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    p.setPen(Qt::NoPen);
    // Each star draws x, y, brightness and size in this order; an added or moved call to next()
    // changes the whole sky.
    for (int i = 0; i < 90; ++i) {
        const double x = next() % kWidth;
        const double y = next() % kHeight;
        const int light = 120 + static_cast<int>(next() % 136);
        // light runs from 120 to 255, so the bluish addition has to be capped at 255, the largest
        // value QColor takes.
        p.setBrush(QColor(light, light, std::min(255, light + 20)));
        const double r = next() % 7 == 0 ? 0.9 : 0.5;
        p.drawEllipse(QPointF(x, y), r, r);
    }

    // The earth below, with a thin glow of atmosphere along its limb.
    const QPointF earthCentre(70, 390);
    const double earthRadius = 290;
    // The circle's top is at y = 390 - 290 = 100, so only a cap shows. The focal point lies about
    // 272 from the centre, inside the radius, and puts the brightest spot near the visible edge.
    QRadialGradient earth(earthCentre, earthRadius, QPointF(150, 130));
    earth.setColorAt(0, QColor(70, 140, 210));
    earth.setColorAt(0.85, QColor(25, 75, 150));
    earth.setColorAt(1, QColor(10, 35, 90));
    p.setBrush(earth);
    p.drawEllipse(earthCentre, earthRadius, earthRadius);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 4; ++i) {
        // With a pen 2 wide, radii 291, 293, 295 and 297 make rings that touch without
        // overlapping, while alpha falls from 90 to 30.
        p.setPen(QPen(QColor(140, 200, 255, 90 - 20 * i), 2));
        p.drawEllipse(earthCentre, earthRadius + 1 + 2 * i, earthRadius + 1 + 2 * i);
    }
    // A few clouds on the lit side.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 240, 250, 70));
    p.drawEllipse(QPointF(60, 128), 26, 5);
    p.drawEllipse(QPointF(130, 140), 34, 6);
    p.drawEllipse(QPointF(200, 156), 22, 4);

    // Each panel tip is 98 from this point, about 95 across after the tilt, so the panels stay
    // within the width of 256.
    p.translate(136, 62);
    p.rotate(-14);
    paintSpacecraft(p, 196, true);
    p.end();
    return pixmap;
}

}  // namespace tarn
