#pragma once

#include <QLocale>
#include <QString>

// What one imported file may hold. Beyond these, a file is no address book
// a person keeps but a broken or hostile one, and reading it whole would only
// fill the memory: a longer vCard content line is cut, a longer CSV field
// or more contacts refuse the file. Suites pass smaller ones to show what
// happens at the edge.
struct ImportLimits
{
    // A vCard content line (folds undone) or a CSV field, in bytes of UTF-8.
    qsizetype valueBytes = qsizetype(1) << 20;
    // Contacts in one file: five times the largest book the benchmark
    // measures.
    qsizetype contacts = 5'000'000;

    // "1 MB", or the bytes where the limit is no whole number of them.
    QString valueText() const
    {
        constexpr qsizetype Mega = qsizetype(1) << 20;
        if (valueBytes >= Mega && valueBytes % Mega == 0)
            return QString::number(valueBytes / Mega) + QStringLiteral(" MB");
        return QString::number(valueBytes) + QStringLiteral(" Bytes");
    }
    // "5.000.000"
    QString contactsText() const { return QLocale(QLocale::German).toString(qlonglong(contacts)); }
};
