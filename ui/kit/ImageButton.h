#pragma once

#include <QLabel>

// A picture that works as a button: it reports a left click and shows the
// hand cursor. Assistive technology sees a push button that can be pressed.
class ImageButton final : public QLabel
{
    Q_OBJECT

public:
    explicit ImageButton(const QString& picture, QWidget* parent = nullptr);

    // Reports a click as a left click on the picture does.
    void click();

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
