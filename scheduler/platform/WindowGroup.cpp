#include "WindowGroup.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace zeptora {

namespace {

// WM_HINTS as ICCCM 4.1.2.4 lays it out: flags, then eight fields, the window group last.
constexpr std::size_t HintFields = 9;
constexpr std::size_t GroupField = 8;
constexpr std::uint32_t WindowGroupHint = 1U << 6;

} // namespace

void giveOwnWindowGroup(QWidget* window) {
    // Other platforms may answer for X11 too (offscreen does, without a connection).
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || x11 == nullptr || x11->connection() == nullptr)
        return;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    // The hints Qt gave the window stay as they are; only the group changes.
    std::array<std::uint32_t, HintFields> hints{};
    const xcb_get_property_cookie_t asked =
        xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, HintFields);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, asked, nullptr)) {
        if (reply->format == 32) {
            const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            const auto count = std::min<std::size_t>(static_cast<std::size_t>(reply->value_len), HintFields);
            std::copy(values, values + count, hints.begin());
        }
        std::free(reply);
    }
    hints[0] |= WindowGroupHint;
    hints[GroupField] = id;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, HintFields,
                        hints.data());
    xcb_flush(connection);
}

} // namespace zeptora
