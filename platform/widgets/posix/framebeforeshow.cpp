#include "platform/widgets/desktop.h"

#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

struct TFreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using TReply = std::unique_ptr<T, TFreeReply>;

// Only a name that exists: one that no window manager has ever used is
// none that this one supports.
xcb_intern_atom_cookie_t AskAtom(xcb_connection_t* c, const char* name) {
    return xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
}

xcb_atom_t AtomOf(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
    const TReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_get_property_cookie_t AskProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name,
                                      xcb_atom_t type, std::uint32_t items) {
    return xcb_get_property(c, 0, w, name, type, 0, items);
}

// A property of 32-bit items: the items, none when it is missing or of
// another kind.
struct TItems {
    TReply<xcb_get_property_reply_t> Reply;
    const std::uint32_t* Data = nullptr;
    int Count = 0;
};
TItems ItemsOf(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    TItems items{TReply<xcb_get_property_reply_t>(xcb_get_property_reply(c, cookie, nullptr))};
    if (items.Reply && items.Reply->format == 32) {
        items.Data = static_cast<const std::uint32_t*>(xcb_get_property_value(items.Reply.get()));
        items.Count = xcb_get_property_value_length(items.Reply.get()) / 4;
    }
    return items;
}

}  // namespace

QMargins FrameBeforeShow(QWindow* window, int waitMs) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!window || !x11 || window->isVisible()) return {};
    xcb_connection_t* c = x11->connection();
    const auto w = static_cast<xcb_window_t>(window->winId());

    const auto supportedName = AskAtom(c, "_NET_SUPPORTED");
    const auto checkName = AskAtom(c, "_NET_SUPPORTING_WM_CHECK");
    const auto requestName = AskAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const auto extentsName = AskAtom(c, "_NET_FRAME_EXTENTS");
    const TReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    const xcb_atom_t supported = AtomOf(c, supportedName);
    const xcb_atom_t check = AtomOf(c, checkName);
    const xcb_atom_t request = AtomOf(c, requestName);
    const xcb_atom_t extents = AtomOf(c, extentsName);
    if (!tree || !supported || !check || !request || !extents) return {};
    const xcb_window_t root = tree->root;

    // A window manager that runs now (its check window names itself) and
    // says that it tells a frame beforehand; names left behind by one that
    // has ended would have the show wait in vain.
    const auto rootCheck = AskProperty(c, root, check, XCB_ATOM_WINDOW, 1);
    const auto rootSupported = AskProperty(c, root, supported, XCB_ATOM_ATOM, 1024);
    const TItems manager = ItemsOf(c, rootCheck);
    const TItems names = ItemsOf(c, rootSupported);
    if (manager.Count != 1) return {};
    const TItems self = ItemsOf(c, AskProperty(c, manager.Data[0], check, XCB_ATOM_WINDOW, 1));
    if (self.Count != 1 || self.Data[0] != manager.Data[0]) return {};
    if (!names.Data ||
        std::find(names.Data, names.Data + names.Count, request) == names.Data + names.Count)
        return {};

    xcb_client_message_event_t ask{};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = w;
    ask.type = request;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&ask));
    xcb_flush(c);
    // The answer is a property of the window: left, right, top, bottom, in
    // the screen's pixels.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const TItems frame = ItemsOf(c, AskProperty(c, w, extents, XCB_ATOM_CARDINAL, 4));
        if (frame.Count == 4) {
            const qreal ratio = window->devicePixelRatio();
            const auto side = [ratio](std::uint32_t v) { return qRound(qreal(v) / ratio); };
            return QMargins(side(frame.Data[0]), side(frame.Data[2]), side(frame.Data[1]),
                            side(frame.Data[3]));
        }
        if (std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}
