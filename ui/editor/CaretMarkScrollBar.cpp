/*
 * Draws a thin coloured line over the normal scroll bar at the stored fraction of its track.
 * setMark() stores the place and asks for a repaint; paintEvent() turns it into pixels.
 */
#include "CaretMarkScrollBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace {

const QColor markColour(0x1A, 0x3D, 0xE3);
constexpr int markHeight = 2;

} // namespace

CaretMarkScrollBar::CaretMarkScrollBar(QWidget* parent)
    : QScrollBar(Qt::Vertical, parent)
{}

void CaretMarkScrollBar::setMark(double fraction)
{
    // Every negative value becomes -1.0, so clearing the mark twice repaints only once.
    const double clamped = fraction < 0.0 ? -1.0 : std::min(fraction, 1.0);
    if (clamped == m_fraction)
        return;
    m_fraction = clamped;
    update();
}

void CaretMarkScrollBar::paintEvent(QPaintEvent* event)
{
    QScrollBar::paintEvent(event);
    if (m_fraction < 0.0)
        return;

    QStyleOptionSlider option;
    initStyleOption(&option);
    // The mark belongs to the track between the arrow buttons, which is the
    // part of the bar that stands for the text.
    QRect track =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
    if (!track.isValid())
        track = rect();
    // The mark's own height is left out, so it stays inside the track at the end: a height of 102
    // gives a span of 100, and a fraction of 1 puts the mark on the last two pixels.
    const int span = std::max(track.height() - markHeight, 0);
    const int y = track.top() + static_cast<int>(std::lround(m_fraction * span));

    QPainter painter(this);
    painter.fillRect(QRect(track.left() + 1, y, std::max(track.width() - 2, 1), markHeight),
                     markColour);
}
