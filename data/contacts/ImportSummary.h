#pragma once

#include "Contact.h"
#include "LineNumbers.h"

#include <QList>
#include <QString>

// What one file gave: the contacts, and what could not come along.
struct ImportSummary
{
    QString fileName;
    QList<Contact> contacts;
    qint64 skippedBinary = 0;
    LineNumbers unreadableLines;
    // Values longer than `cutAt` bytes, kept up to there.
    LineNumbers cutLines;
    qsizetype cutAt = 0;
};
