/*
 * Turns a left-button release on a picture label into clicked().
 */
#include "ImageButton.h"

#include <QMouseEvent>

ImageButton::ImageButton(const QString& picture, QWidget* parent)
    : QLabel(parent)
{
    setPixmap(QPixmap(picture));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the label's rectangle cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QLabel::mouseReleaseEvent(event);
}
