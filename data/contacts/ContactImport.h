#pragma once

#include "ImportSummary.h"

#include <QByteArrayView>
#include <QString>

// One file into contacts: a vCard file or a CSV list, told apart by their
// content and name. Anything else is refused with a UserError naming the
// file.
class ContactImport final
{
public:
    static ImportSummary fromFile(const QString& path);
    static ImportSummary fromBytes(QByteArrayView bytes, const QString& fileName);
};
