/*
 * Makes a label clickable: a mouse release and a call to click both end in the clicked signal.
 */
#include "ImageButton.h"

#include "AccessibleImageButton.h"

#include <QMouseEvent>

ImageButton::ImageButton(const QString& picture, QWidget* parent)
    : QLabel(parent)
{
    // A static local, so the factory is installed once, with the first button, and serves later
    // ones too.
    static const bool accessible = [] {
        QAccessible::installFactory(&AccessibleImageButton::create);
        return true;
    }();
    Q_UNUSED(accessible);
    setPixmap(QPixmap(picture));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ImageButton::click()
{
    Q_EMIT clicked();
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the picture does not count, so a press can be called off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
    QLabel::mouseReleaseEvent(event);
}
