// An outside probe of whether a window answers, for bench/mail-speed: sends the window a
// _NET_WM_PING every 5 ms, as a window manager does to find a window that hangs, and prints one
// line "pong SENT_NS LATENCY_NS" (CLOCK_MONOTONIC) for each answer as it comes. A program whose
// event loop is busy answers late: the latency of the pings sent meanwhile is the stall a user sees.
//
//   window_ping WINDOW_ID      (on the window's X display, until killed)

#include <xcb/xcb.h>

#include <poll.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::int64_t IntervalNs = 5'000'000;

std::int64_t nowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_ping WINDOW_ID\n");
        return 2;
    }
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "window_ping: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(connection, "_NET_WM_PING");
    // The answer goes to the root window, to those that listen for its structure's changes.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    std::vector<std::int64_t> sent; // by sequence number
    std::int64_t next = nowNs();
    pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
    for (;;) {
        const std::int64_t now = nowNs();
        if (now >= next) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = protocols;
            message.data.data32[0] = ping;
            message.data.data32[1] = static_cast<std::uint32_t>(sent.size()); // in place of a timestamp
            message.data.data32[2] = window;
            sent.push_back(now);
            xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
            xcb_flush(connection);
            next += IntervalNs;
            if (next < now)
                next = now + IntervalNs; // the probe itself was held up: no burst to catch up
        }
        poll(&fd, 1, static_cast<int>((next - nowNs()) / 1'000'000 + 1));
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event);
                const std::uint32_t number = answer->data.data32[1];
                if (answer->data.data32[0] == ping && number < sent.size())
                    std::printf("pong %lld %lld\n", static_cast<long long>(sent[number]),
                                static_cast<long long>(nowNs() - sent[number]));
            }
            std::free(event);
        }
        std::fflush(stdout);
        if (xcb_connection_has_error(connection))
            return 0; // the display went away
    }
}
