/*
 * Builds the path from the executable's folder, not the current directory, so a QCoreApplication
 * must exist first.
 */
#include "AddressFileLocation.h"

#include <QCoreApplication>
#include <QDir>

QString AddressFileLocation::nextToExecutable()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Ordalis.tamru"));
}
