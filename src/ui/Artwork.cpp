/*
 * Paints the application icon and the Info picture with QPainter, from a shared palette and two
 * helpers: drawSatellite draws the satellite centred on the painter's origin, and drawSignal draws
 * fading arcs around a point. Callers place and size them with translate, rotate and scale. Each
 * picture is drawn in its own fixed design units, 256 square for the icon and 320 by 206 for the
 * picture, and scaled to the requested pixel size, so every size shows the same scene.
 */
#include "Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdint>

namespace corvane::ui {

namespace {

const QColor kNight(0x0b, 0x1e, 0x3f);
const QColor kDusk(0x24, 0x4c, 0x8a);
const QColor kOcean(0x1e, 0x6f, 0xc8);
const QColor kDeepOcean(0x0d, 0x3b, 0x7a);
const QColor kLand(0x3f, 0x9a, 0x52);
const QColor kGold(0xe6, 0xb4, 0x3c);
const QColor kPanel(0x2a, 0x5d, 0xc8);
const QColor kSignal(0x9e, 0xe8, 0xff);

// The satellite in a 100 × 100 box around the origin: a gold cube between two solar wings,
// its antenna pointing down-left at the ground.
void drawSatellite(QPainter& p)
{
    // save and restore around everything, so the caller's pen, brush and transform come back
    // unchanged.
    p.save();
    p.setPen(QPen(QColor(0x10, 0x22, 0x44), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Wings, with their cell pattern.
    for (int side : {-1, 1}) {
        // Wings are 32 by 22 at x -50 to -18 and 18 to 50; the strut drawn after them joins each
        // wing from ±18 to the body's edge at ±13.
        const QRectF wing = side < 0 ? QRectF(-50, -11, 32, 22) : QRectF(18, -11, 32, 22);
        p.setBrush(kPanel);
        p.drawRect(wing);
        p.save();
        p.setPen(QPen(QColor(0xa8, 0xc4, 0xf0), 1.2));
        for (int i = 1; i < 4; ++i) {
            // Three dividers at quarters of the width: for a 32-wide wing, 8, 16 and 24 units from
            // its left edge.
            const double x = wing.left() + wing.width() * i / 4;
            p.drawLine(QPointF(x, wing.top() + 2), QPointF(x, wing.bottom() - 2));
        }
        p.drawLine(QPointF(wing.left() + 2, 0), QPointF(wing.right() - 2, 0));
        p.restore();
        p.drawLine(QPointF(side * 18, 0), QPointF(side * 13, 0));
    }
    // Body.
    QLinearGradient body(-13, -13, 13, 13);
    body.setColorAt(0, kGold.lighter(125));
    body.setColorAt(1, kGold.darker(130));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(-13, -13, 26, 26), 3, 3);
    // Antenna towards the ground.
    p.drawLine(QPointF(-9, 13), QPointF(-20, 30));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(-20, 30), 3.5, 3.5);
    p.restore();
}

void drawSignal(QPainter& p, QPointF from, double radius, int arcs, double width)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= arcs; ++i) {
        QColor c = kSignal;
        c.setAlphaF(1.0 - 0.22 * (i - 1));
        p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
        // Arc i has radius radius·i and alpha 1 − 0.22(i − 1): with three arcs, 1.0, 0.78 and
        // 0.56, fainter outwards. Qt angles count sixteenths of a degree counter-clockwise from
        // three o'clock, so each arc spans 190 to 250 degrees.
        const double r = radius * i;
        // Arcs opening towards the lower left, where the ground station is.
        p.drawArc(QRectF(from.x() - r, from.y() - r, 2 * r, 2 * r), 190 * 16, 60 * 16);
    }
    p.restore();
}

}  // namespace

QImage paintAppIcon(int size)
{
    // Filled transparent, so the corners outside the rounded tile stay see-through.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is in 256-unit coordinates; for a 16-pixel icon the scale is 1/16.
    p.scale(size / 256.0, size / 256.0);

    QPainterPath tile;
    tile.addRoundedRect(QRectF(8, 8, 240, 240), 44, 44);
    QLinearGradient sky(0, 8, 0, 248);
    sky.setColorAt(0, kNight);
    sky.setColorAt(1, kDusk);
    p.fillPath(tile, sky);
    // Clipped to the tile, so the Earth circle, centred below the tile, shows only as a rim in the
    // corner.
    p.setClipPath(tile);

    // The Earth's rim in the lower left.
    QRadialGradient earth(QPointF(30, 300), 190);
    earth.setColorAt(0, kDeepOcean);
    earth.setColorAt(0.85, kOcean);
    earth.setColorAt(1, kOcean.lighter(130));
    p.setPen(QPen(kSignal, 6));
    p.setBrush(earth);
    p.drawEllipse(QPointF(30, 300), 170, 170);
    p.setPen(Qt::NoPen);
    p.setBrush(kLand);
    p.drawEllipse(QRectF(20, 160, 70, 40));
    p.drawEllipse(QRectF(100, 185, 60, 30));

    // A few points of telemetry, rising towards the satellite.
    p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(150, 226), QPointF(176, 206), QPointF(196, 214), QPointF(224, 186)}));

    // Drawn before the transform that places the satellite, so its centre is in plain 256-unit
    // coordinates.
    drawSignal(p, QPointF(150, 92), 30, 3, 9);
    p.translate(168, 78);
    p.rotate(-30);
    p.scale(1.45, 1.45);
    drawSatellite(p);
    p.end();
    return image;
}

QIcon appIcon()
{
    QIcon icon;
    // Each size is painted at its own resolution rather than scaled down from one image.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(paintAppIcon(size)));
    return icon;
}

QImage paintAboutPicture(QSize size)
{
    // Not filled: the sky rectangle below covers all 320 by 206 units, hence the whole image.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Separate x and y factors, so a size of another aspect ratio stretches the scene to fit.
    p.scale(size.width() / 320.0, size.height() / 206.0);

    QLinearGradient sky(0, 0, 0, 206);
    sky.setColorAt(0, kNight);
    sky.setColorAt(1, kDusk);
    p.fillRect(QRectF(0, 0, 320, 206), sky);

    // Stars from a fixed sequence: the same sky every time.
    std::uint32_t seed = 0x2017'0626u;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 70; ++i) {
        // A linear congruential step, two per star, so the same starting seed always gives the
        // same stars. y stays below 150, the top of the Earth's disc (520 − 370), so every star
        // lies above the Earth; radii are 0.5, 0.85 or 1.2, alphas 120 to 254.
        seed = seed * 1664525u + 1013904223u;
        const double x = (seed >> 8) % 320;
        seed = seed * 1664525u + 1013904223u;
        const double y = (seed >> 8) % 150;
        const double r = 0.5 + ((seed >> 4) % 3) * 0.35;
        p.setBrush(QColor(255, 255, 255, 120 + static_cast<int>((seed >> 12) % 135)));
        p.drawEllipse(QPointF(x, y), r, r);
    }

    // The satellite's path over the station, dashed.
    p.setPen(QPen(QColor(255, 255, 255, 90), 1.2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    // Starting at 20 degrees and spanning 140: the upper part of the ellipse, an arc across the
    // sky.
    p.drawArc(QRectF(-40, 30, 400, 260), 20 * 16, 140 * 16);

    // The Earth below, with its thin atmosphere.
    QRadialGradient earth(QPointF(160, 520), 380);
    earth.setColorAt(0, kDeepOcean);
    earth.setColorAt(0.9, kOcean);
    earth.setColorAt(1, kOcean.lighter(125));
    p.setPen(QPen(QColor(0x9e, 0xe8, 0xff, 170), 4));
    p.setBrush(earth);
    p.drawEllipse(QPointF(160, 520), 370, 370);
    p.setPen(Qt::NoPen);
    p.setBrush(kLand);
    p.drawEllipse(QRectF(30, 168, 120, 40));
    p.drawEllipse(QRectF(200, 176, 90, 34));

    // The ground station: a dish on its mast, looking up at the satellite.
    const QPointF station(82, 166);
    p.setPen(QPen(QColor(0x20, 0x20, 0x28), 2));
    p.setBrush(QColor(0xd8, 0xdc, 0xe4));
    p.drawRect(QRectF(station.x() - 3, station.y() - 12, 6, 16));
    p.save();
    // Rotation about the top of the mast, inside save and restore, so only the dish tilts.
    p.translate(station.x(), station.y() - 14);
    p.rotate(-35);
    QPainterPath dish;
    dish.moveTo(-16, 0);
    dish.quadTo(0, 14, 16, 0);
    dish.closeSubpath();
    p.drawPath(dish);
    p.drawLine(QPointF(0, 7), QPointF(0, -10));
    p.restore();

    // The downlink: telemetry frames on their way.
    const QPointF satellite(228, 58);
    p.setPen(QPen(QColor(0x9e, 0xe8, 0xff, 200), 1.5, Qt::DotLine));
    p.drawLine(QPointF(station.x() + 6, station.y() - 24), satellite + QPointF(-18, 22));
    drawSignal(p, satellite + QPointF(-14, 16), 12, 3, 2.5);

    // The transforms come last, as nothing is drawn after the satellite, so they need no restore
    // before p.end().
    p.translate(satellite);
    p.rotate(-25);
    p.scale(0.9, 0.9);
    drawSatellite(p);
    p.end();
    return image;
}

}  // namespace corvane::ui
