#pragma once

#include <QString>

// A file's name as every German text of an import and export names it:
// „Kontakte.vcf“.
class QuotedName final
{
public:
    static QString of(const QString& fileName);
    // The name of the file at `path`, without its folder.
    static QString ofFile(const QString& path);

    QuotedName() = delete;
};
