#pragma once

#include "Contact.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Contacts as the bytes of an exchange file, and that file written so
// that it is either the complete new one or the old one, readable by no
// more users than the old one was (TargetFile).
class ContactExport final
{
public:
    enum class Format
    {
        VCard30,
        // Outlook's: 2.1, non-ASCII text as quoted-printable UTF-8.
        VCard21,
        VCard40,
        CsvWindows1252,
        CsvUtf8,
    };

    // Every card has a UID: the contact's own, or for a contact without
    // one the one ContactUid derives, with `contacts` taken as the book.
    static QByteArray bytes(const QList<Contact>& contacts, Format format);
    // Throws UserError (a FileError for the disk's own failures); a failure
    // leaves whatever stood at `path`.
    static void writeFile(const QString& path, const QByteArray& bytes);
};
