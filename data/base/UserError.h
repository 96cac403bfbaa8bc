#pragma once

#include <QString>

#include <exception>

// Every failure the user gets to see travels as one of these: the text is the
// German message the error box shows, already in its final wording.
class UserError : public std::exception
{
public:
    explicit UserError(QString text);

    // What the user reads wherever memory ran out: a load, an import, the
    // command line.
    static QString outOfMemory();

    const QString& text() const noexcept { return m_text; }
    const char* what() const noexcept override;

private:
    QString m_text;
    QByteArray m_utf8;
};
