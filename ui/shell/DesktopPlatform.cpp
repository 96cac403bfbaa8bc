#include "DesktopPlatform.h"

#include <QByteArray>
#include <QtGlobal>

#include <xcb/xcb.h>

void DesktopPlatform::Disconnect::operator()(xcb_connection_t* connection) const
{
    xcb_disconnect(connection);
}

DesktopPlatform::DesktopPlatform()
{
    const bool chosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!chosen && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        // xcb_connect always gives a connection, one in an error state when
        // nobody answers; both kinds must be disconnected.
        m_probe.reset(xcb_connect(nullptr, nullptr));
        if (m_probe && xcb_connection_has_error(m_probe.get()) != 0)
            m_probe.reset();
    }
    if (m_probe)
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
}

DesktopPlatform::~DesktopPlatform() = default;
