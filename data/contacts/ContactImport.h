#pragma once

#include "ImportLimits.h"
#include "ImportSummary.h"

#include <QByteArrayView>
#include <QString>

class ImportInput;
class ReadProgress;

// One file into contacts: a vCard file or a CSV list, told apart by their
// content and name, read a chunk at a time. Anything else, and a file
// beyond the limits, is refused with a UserError naming the file; a
// cancelled read ends with ReadProgress::Cancelled.
class ContactImport final
{
public:
    static ImportSummary fromFile(const QString& path, ReadProgress* progress = nullptr,
                                  const ImportLimits& limits = {});
    static ImportSummary fromBytes(QByteArrayView bytes, const QString& fileName,
                                   const ImportLimits& limits = {});
    static ImportSummary fromInput(ImportInput& input, const ImportLimits& limits);
};
