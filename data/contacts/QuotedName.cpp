/*
 * Puts German quotation marks around a file name, cutting the folder off a path first.
 */
#include "QuotedName.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

QString QuotedName::of(const QString& fileName)
{
    return u"„"_s + fileName + u"“"_s;
}

QString QuotedName::ofFile(const QString& path)
{
    return of(QFileInfo(path).fileName());
}
