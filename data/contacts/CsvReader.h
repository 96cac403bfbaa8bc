#pragma once

#include "Contact.h"
#include "ImportLimits.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

class ImportInput;

// Reads address lists that Ordalis, Outlook (German or English), Google and
// Thunderbird write as CSV. Encoding and separator are taken from the file
// itself; the layout from the names in its header line.
class CsvReader final
{
public:
    enum class Layout
    {
        Unknown,
        Ordalis,
        Outlook,
        Google,
        Thunderbird,
    };

    struct Result
    {
        Layout layout = Layout::Unknown;
        QList<Contact> contacts;
    };

    // Reads a chunk at a time, keeping the contacts and the row being read.
    // Throws a UserError naming the file when the header matches no known
    // layout, a field is longer than the limit (columns past the 4096th are
    // not read) or there are more contacts than the limit.
    static Result read(ImportInput& input, const ImportLimits& limits);
    // All at once, with the limits of an import.
    static Result read(QByteArrayView bytes, const QString& fileName);
    static QString tooManyContacts(const QString& fileName, const ImportLimits& limits);

    // The file's text: UTF-8 with or without byte-order mark, UTF-16 with
    // one, else Windows-1252.
    static QString decode(QByteArrayView bytes);
    // Where the first line of `text` ends: at its first CR or LF, else at
    // the text's end.
    static qsizetype firstLineEnd(QStringView text);
    static QChar separator(QStringView headerLine);
    // Whether the first line of a file's start names the columns of a
    // known layout.
    static bool startsWithKnownHeader(QByteArrayView head);
    static Layout layout(const QStringList& header);
    // Rows of fields as libcsv splits them.
    static QList<QStringList> rows(const QString& text, QChar separator);
};
