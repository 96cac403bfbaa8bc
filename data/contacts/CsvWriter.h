#pragma once

#include "Contact.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// CSV for Excel and LibreOffice on German systems and for mail merges:
// semicolons, CR LF, every field quoted, Windows-1252 unless UTF-8 (with a
// byte-order mark, which Excel needs to tell it) is asked for. Besides the
// five cells, the columns a mail merge wants, derived as well as the cells
// allow.
class CsvWriter final
{
public:
    enum class Encoding
    {
        Windows1252,
        Utf8WithBom,
    };

    explicit CsvWriter(Encoding encoding = Encoding::Windows1252);

    QByteArray write(const QList<Contact>& contacts) const;

    static QStringList header();
    // A row's fields as they are written, each guarded against being read
    // as a formula (SpreadsheetText).
    static QStringList fields(const Contact& contact);

private:
    Encoding m_encoding;
};
