#pragma once

#include "FileVersion.h"
#include "UserError.h"

// The address file on disk is no longer the version the save was allowed
// to replace: another program (or another copy of this one) saved it in
// the meantime. Nothing was written.
class FileChanged final : public UserError
{
public:
    explicit FileChanged(const FileVersion& now);

    const FileVersion& now() const noexcept { return m_now; }

private:
    FileVersion m_now;
};
