#include "AccessibleImageButton.h"

#include "ImageButton.h"

#include <QTimer>

AccessibleImageButton::AccessibleImageButton(ImageButton* button)
    : QAccessibleWidget(button, QAccessible::Button)
{}

QAccessibleInterface* AccessibleImageButton::create(const QString&, QObject* object)
{
    if (auto* button = qobject_cast<ImageButton*>(object))
        return new AccessibleImageButton(button);
    return nullptr;
}

QStringList AccessibleImageButton::actionNames() const
{
    return QAccessibleWidget::actionNames() << pressAction();
}

void AccessibleImageButton::doAction(const QString& actionName)
{
    if (actionName != pressAction()) {
        QAccessibleWidget::doAction(actionName);
        return;
    }
    // The info button opens a modal dialog: the click runs after the
    // request has been answered, so the assistive technology never waits
    // for the dialog to close.
    auto* button = static_cast<ImageButton*>(widget());
    QTimer::singleShot(0, button, &ImageButton::click);
}
