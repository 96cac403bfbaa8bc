#pragma once

#include <QString>

#include <memory>

struct xcb_connection_t;

// How Ordalis meets a Linux desktop: the window system its windows go to,
// and the desktop entry that docks and task bars match them to.
class DesktopPlatform final
{
public:
    // The desktop entry's file name without ".desktop"; the launcher script
    // installs the entry under this name.
    static QString desktopFileName() { return QStringLiteral("ordalis"); }

    // To be created before the application object. Under a Wayland session
    // a program can neither centre its windows nor keep one on top of the
    // others. When the user has not chosen a platform (QT_QPA_PLATFORM unset
    // or empty) and an X server answers on DISPLAY (XWayland, or a plain X
    // session), the windows go to that server.
    DesktopPlatform();
    ~DesktopPlatform();

    DesktopPlatform(const DesktopPlatform&) = delete;
    DesktopPlatform& operator=(const DesktopPlatform&) = delete;

    // Whether an X server answered on DISPLAY.
    bool x11Reachable() const { return m_probe != nullptr; }

    // The connection that asked stays open until the application has its
    // own: an X server whose only client disconnects starts over and turns
    // connections away for a moment.
    void closeProbe() { m_probe.reset(); }

private:
    struct Disconnect
    {
        void operator()(xcb_connection_t* connection) const;
    };
    std::unique_ptr<xcb_connection_t, Disconnect> m_probe;
};
