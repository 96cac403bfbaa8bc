#pragma once

#include <QFont>

// The program's two type faces. Segoe UI and Consolas are used where the
// machine has them, otherwise the installed sans-serif and monospace
// families. Heights are character heights in pixels.
class Fonts final
{
public:
    static QFont ui(int pixelHeight);
    static QFont mono(int pixelHeight);
};
