#pragma once

#include <QString>

// Where the editor dialog writes: the main window's last selected cell and
// its inline edit box.
class EditTarget
{
public:
    virtual ~EditTarget() = default;
    virtual void writeSelectedCell(const QString& text) = 0;
};
