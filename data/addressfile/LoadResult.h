#pragma once

#include "FileVersion.h"
#include "LeftOut.h"

// What a save needs to know about the load that filled the table: which
// version of the file it read, and what of that file the table lacks.
struct LoadResult
{
    FileVersion version;
    LeftOut leftOut;
};
