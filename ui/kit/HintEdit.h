#pragma once

#include <QLineEdit>

// A borderless single-line box whose grey hint shows only while the box is
// empty and does not have the keyboard focus. It holds line breaks as part
// of its text and takes texts of any length, so a whole cell fits.
class HintEdit final : public QLineEdit
{
    Q_OBJECT

public:
    HintEdit(const QString& hint, QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString m_hint;
};
