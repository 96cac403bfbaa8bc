#pragma once

#include "Contact.h"

#include <QList>
#include <QString>

// What one file gave: the contacts, and what could not come along.
struct ImportSummary
{
    QString fileName;
    QList<Contact> contacts;
    int skippedBinary = 0;
    QList<int> unreadableLines;
};
