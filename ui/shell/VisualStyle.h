#pragma once

#include <QString>

class QApplication;

// The program's skins are carried inside the executable as a style sheet
// with a palette; applying one by name puts both on the Fusion style.
class VisualStyle final
{
public:
    // Looks the style up without regard to case. When there is none, says
    // so in an error box and leaves the standard look.
    static bool apply(QApplication& app, const QString& name);

    // The embedded style sheet's resource path for `name`, or empty.
    static QString find(const QString& name);

    VisualStyle() = delete;
};
