/*
 * Pairs the fixed German message with the version found on disk.
 */
#include "FileChanged.h"

FileChanged::FileChanged(const FileVersion& now)
    : UserError(QStringLiteral("Die Adressdatei wurde inzwischen von einem anderen Programm "
                               "geändert"))
    , m_now(now)
{}
