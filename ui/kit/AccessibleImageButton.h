#pragma once

#include <QAccessibleWidget>

class ImageButton;

// How assistive technology sees a picture button: a push button with the
// "press" action, which clicks it as the left mouse button does. Screen
// readers can then use the add and info pictures without a mouse.
class AccessibleImageButton final : public QAccessibleWidget
{
public:
    explicit AccessibleImageButton(ImageButton* button);

    // Qt asks this for every object that needs an interface; it answers
    // for picture buttons only.
    static QAccessibleInterface* create(const QString& className, QObject* object);

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
};
