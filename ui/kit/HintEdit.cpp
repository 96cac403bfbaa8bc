#include "HintEdit.h"

#include <limits>

HintEdit::HintEdit(const QString& hint, QWidget* parent)
    : QLineEdit(parent)
    , m_hint(hint)
{
    setFrame(false);
    setPlaceholderText(hint);
    // The default limit of 32767 characters would cut a long cell without
    // notice when the box writes its text back.
    setMaxLength(std::numeric_limits<int>::max());
}

void HintEdit::focusInEvent(QFocusEvent* event)
{
    setPlaceholderText(QString());
    QLineEdit::focusInEvent(event);
}

void HintEdit::focusOutEvent(QFocusEvent* event)
{
    setPlaceholderText(m_hint);
    QLineEdit::focusOutEvent(event);
}
