#pragma once

#include <QString>

// Where the program keeps its addresses: the file next to its executable,
// for the window and the command line alike.
class AddressFileLocation final
{
public:
    static QString nextToExecutable();

    AddressFileLocation() = delete;
};
