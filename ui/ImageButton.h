#pragma once

#include <QLabel>

// A picture that works as a button: it reports a left click and shows the
// hand cursor.
class ImageButton final : public QLabel
{
    Q_OBJECT

public:
    explicit ImageButton(const QString& picture, QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
