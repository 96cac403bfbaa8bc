/*
 * Keeps the message as text and as UTF-8 bytes, so the pointer what() returns stays valid as long
 * as the exception.
 */
#include "UserError.h"

UserError::UserError(QString text)
    : m_text(std::move(text))
    , m_utf8(m_text.toUtf8())
{}

const char* UserError::what() const noexcept
{
    return m_utf8.constData();
}

QString UserError::outOfMemory()
{
    return QStringLiteral("Zu wenig Arbeitsspeicher");
}
