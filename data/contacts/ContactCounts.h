#pragma once

#include <QString>

// The counts that the window and the command line say, worded once for
// both, in the singular for one: "1 Kontakt gefunden", "2 Kontakte
// gefunden".
class ContactCounts final
{
public:
    static QString found(qsizetype contacts);
    static QString imported(qsizetype entries);
    static QString exported(qsizetype entries);
    // `n` and the word for one or for many.
    static QString of(qsizetype n, const QString& one, const QString& many);
};
