// The capture's window source on an X server. Windows are listed in the stacking order the
// window manager publishes (_NET_CLIENT_LIST_STACKING), or, without one, in the order of the
// root's children keeping the viewable ones. Pixels are read from the root window, so a capture
// holds what the user sees there. Requests are sent in batches before their replies are read,
// so that a long window list costs few round trips.
#include "acquisition/capture_x11.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "image/lmimage_internal.h"
#include "ondemand_libraries.h"

namespace lm::capture {

namespace {

// How long a raised window may take to come to the top, and to paint what was hidden.
constexpr auto kRaiseTimeout = std::chrono::milliseconds(1000);
constexpr auto kRaisePoll = std::chrono::milliseconds(10);
constexpr auto kRepaintWait = std::chrono::milliseconds(100);
// The screen is read in strips of at most this many bytes, all requested before the first is
// converted. One request is faster than several smaller ones; the limit only bounds what one
// reply holds on very large screens.
constexpr std::size_t kStripBytes = std::size_t{64} << 20;
// Titles are read up to this many bytes: enough for kMaxTitleChars characters of UTF-8.
constexpr std::uint32_t kTitleLongs = kMaxTitleChars;
constexpr std::uint32_t kIconicState = 3;  // WM_STATE's state of a minimised window

struct FreeDeleter {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

struct BitmapDeleter {
    void operator()(LmBitmap* bitmap) const { LmBitmapDelete(bitmap); }
};

// One colour channel of the screen's pixels: where it sits in a pixel value and how wide it is.
struct Channel {
    int shift = 0;
    std::uint32_t max = 0;

    explicit Channel(std::uint32_t mask = 0)
        : shift(mask ? std::countr_zero(mask) : 0), max(mask ? mask >> std::countr_zero(mask) : 0) {}
    BYTE Of(std::uint32_t pixel) const
    {
        const std::uint32_t value = (pixel >> shift) & max;
        return static_cast<BYTE>(max == 255 ? value : value * 255 / max);
    }
};

// How the root window's pixels come in an image reply.
struct PixelFormat {
    int bytesPerPixel = 0;
    int scanlinePadBits = 32;
    bool mostSignificantFirst = false;
    Channel red, green, blue;

    std::size_t RowBytes(long width) const
    {
        const std::size_t bits = static_cast<std::size_t>(width) * bytesPerPixel * 8;
        const std::size_t pad = static_cast<std::size_t>(scanlinePadBits);
        return (bits + pad - 1) / pad * pad / 8;
    }
    // Blue, green, red and an unused byte, in this order in memory.
    bool IsBgrx() const
    {
        return bytesPerPixel == 4 && !mostSignificantFirst && blue.shift == 0 && green.shift == 8 &&
               red.shift == 16 && red.max == 255 && green.max == 255 && blue.max == 255;
    }
    std::uint32_t Pixel(const std::uint8_t* p) const
    {
        std::uint32_t value = 0;
        for (int i = 0; i < bytesPerPixel; i++) {
            const int byte = mostSignificantFirst ? i : bytesPerPixel - 1 - i;
            value = value << 8 | p[byte];
        }
        return value;
    }
};

std::string NoDisplayMessage()
{
    const char* display = std::getenv("DISPLAY");
    if (display && *display)
        return std::string("Capture needs an X11 session: cannot connect to the X display \"") + display + "\"";
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland)
        return "Capture needs an X11 session: this Wayland session offers no X11 display (DISPLAY is not set)";
    return "Capture needs an X11 session: no X display (DISPLAY is not set)";
}

xcb_screen_t* ScreenNumber(const xcb_setup_t* setup, int number)
{
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it), number--)
        if (number == 0) return it.data;
    return nullptr;
}

xcb_visualtype_t* RootVisual(const xcb_screen_t* screen)
{
    for (xcb_depth_iterator_t depth = xcb_screen_allowed_depths_iterator(screen); depth.rem; xcb_depth_next(&depth))
        for (xcb_visualtype_iterator_t visual = xcb_depth_visuals_iterator(depth.data); visual.rem;
             xcb_visualtype_next(&visual))
            if (visual.data->visual_id == screen->root_visual) return visual.data;
    return nullptr;
}

// The root's pixel format, or false when it is not true colour of 16, 24 or 32 bits a pixel.
bool ReadPixelFormat(const xcb_setup_t* setup, const xcb_screen_t* screen, PixelFormat& format)
{
    const xcb_visualtype_t* visual = RootVisual(screen);
    if (!visual || (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR && visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR))
        return false;
    const xcb_format_t* formats = xcb_setup_pixmap_formats(setup);
    for (int i = 0; i < xcb_setup_pixmap_formats_length(setup); i++) {
        if (formats[i].depth != screen->root_depth) continue;
        format.bytesPerPixel = formats[i].bits_per_pixel / 8;
        format.scanlinePadBits = formats[i].scanline_pad;
    }
    format.mostSignificantFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    format.red = Channel(visual->red_mask);
    format.green = Channel(visual->green_mask);
    format.blue = Channel(visual->blue_mask);
    return (format.bytesPerPixel == 2 || format.bytesPerPixel == 3 || format.bytesPerPixel == 4) &&
           format.scanlinePadBits > 0 && format.red.max && format.green.max && format.blue.max;
}

// ISO 8859-1 (WM_NAME of type STRING) as UTF-8.
std::string Latin1ToUtf8(std::string_view text)
{
    std::string utf8;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | byte >> 6);
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

class X11WindowSource : public WindowSource {
public:
    X11WindowSource(xcb_connection_t* connection, xcb_screen_t* screen, const PixelFormat& format)
        : m_connection(connection), m_screen(screen), m_format(format)
    {
        m_clientListStacking = Atom("_NET_CLIENT_LIST_STACKING");
        m_netWmName = Atom("_NET_WM_NAME");
        m_utf8String = Atom("UTF8_STRING");
        m_netWmState = Atom("_NET_WM_STATE");
        m_netWmStateHidden = Atom("_NET_WM_STATE_HIDDEN");
        m_wmState = Atom("WM_STATE");
        m_netActiveWindow = Atom("_NET_ACTIVE_WINDOW");
        m_netFrameExtents = Atom("_NET_FRAME_EXTENTS");
    }
    ~X11WindowSource() override { xcb_disconnect(m_connection); }
    X11WindowSource(const X11WindowSource&) = delete;
    X11WindowSource& operator=(const X11WindowSource&) = delete;

    WindowId Desktop() const override { return m_screen->root; }
    long ScreenWidth() const override { return m_screen->width_in_pixels; }
    long ScreenHeight() const override { return m_screen->height_in_pixels; }

    std::vector<WindowFacts> TopLevelWindows() override
    {
        const std::vector<WindowId> ids = StackingTopFirst();
        struct Requests {
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_geometry_cookie_t geometry;
            xcb_get_property_cookie_t netName, name, netState, state;
        };
        std::vector<Requests> requests;
        requests.reserve(ids.size());
        for (const WindowId id : ids) {
            requests.push_back({xcb_get_window_attributes(m_connection, id), xcb_get_geometry(m_connection, id),
                                Property(id, m_netWmName, m_utf8String, kTitleLongs),
                                Property(id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, kTitleLongs),
                                Property(id, m_netWmState, XCB_ATOM_ATOM, 64), Property(id, m_wmState, m_wmState, 1)});
        }
        std::vector<WindowFacts> windows(ids.size());
        for (std::size_t i = 0; i < ids.size(); i++) {
            WindowFacts& window = windows[i];
            window.id = ids[i];
            const Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(m_connection, requests[i].attributes, nullptr));
            const Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(m_connection, requests[i].geometry, nullptr));
            window.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            if (geometry) {
                window.clientWidth = geometry->width;
                window.clientHeight = geometry->height;
            }
            window.title = TitleOf(requests[i].netName, requests[i].name);
            window.minimised = IsMinimised(requests[i].netState, requests[i].state);
        }
        return windows;
    }

    // The window with the frame its window manager draws around it (_NET_FRAME_EXTENTS).
    bool WindowRect(WindowId window, ScreenRect& rect, std::string& error) override
    {
        const auto geometryCookie = xcb_get_geometry(m_connection, window);
        const auto originCookie = xcb_translate_coordinates(m_connection, window, m_screen->root, 0, 0);
        const auto frameCookie = Property(window, m_netFrameExtents, XCB_ATOM_CARDINAL, 4);
        xcb_generic_error_t* failure = nullptr;
        const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(m_connection, geometryCookie, &failure));
        std::free(failure);
        failure = nullptr;
        const Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(m_connection, originCookie, &failure));
        std::free(failure);
        if (!geometry || !origin) {
            xcb_discard_reply(m_connection, frameCookie.sequence);
            error = "The window to capture no longer exists";
            return false;
        }
        rect = {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
        const std::vector<std::uint32_t> frame = Items<std::uint32_t>(PropertyReply(frameCookie).get());
        if (frame.size() == 4) {  // left, right, top, bottom
            rect.left -= frame[0];
            rect.top -= frame[2];
            rect.width += static_cast<long>(frame[0]) + frame[1];
            rect.height += static_cast<long>(frame[2]) + frame[3];
        }
        return true;
    }

    void BringToTop(WindowId window) override
    {
        m_previousTop = TopMost();
        if (m_previousTop == window) {
            m_previousTop = 0;
            return;
        }
        Raise(window);
        const auto deadline = std::chrono::steady_clock::now() + kRaiseTimeout;
        while (TopMost() != window && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(kRaisePoll);
        // The parts that were covered are painted by their program after it hears of them.
        std::this_thread::sleep_for(kRepaintWait);
    }

    void RestoreStacking() override
    {
        if (m_previousTop) Raise(m_previousTop);
        m_previousTop = 0;
        xcb_flush(m_connection);
    }

    HBITMAP Grab(const ClippedArea& area, std::string& error) override
    {
        std::unique_ptr<LmBitmap, BitmapDeleter> bitmap(LmBitmapCreate(area.width, area.height, 24));
        if (!bitmap) {
            error = "Not enough memory for a capture of " + std::to_string(area.width) + " x " +
                    std::to_string(area.height) + " pixels";
            return nullptr;
        }
        const std::size_t rowBytes = m_format.RowBytes(area.width);
        const long stripRows = static_cast<long>(std::max<std::size_t>(1, kStripBytes / rowBytes));
        std::vector<xcb_get_image_cookie_t> strips;
        for (long row = 0; row < area.height; row += stripRows) {
            const long rows = std::min(stripRows, area.height - row);
            strips.push_back(xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root,
                                           static_cast<int16_t>(area.screenX), static_cast<int16_t>(area.screenY + row),
                                           static_cast<uint16_t>(area.width), static_cast<uint16_t>(rows), ~0u));
        }
        for (std::size_t i = 0; i < strips.size(); i++) {
            const long firstRow = static_cast<long>(i) * stripRows;
            const long rows = std::min(stripRows, area.height - firstRow);
            const Reply<xcb_get_image_reply_t> strip(xcb_get_image_reply(m_connection, strips[i], nullptr));
            if (!strip || static_cast<std::size_t>(xcb_get_image_data_length(strip.get())) < rowBytes * rows) {
                for (std::size_t rest = i + 1; rest < strips.size(); rest++)
                    xcb_discard_reply(m_connection, strips[rest].sequence);
                error = "The screen could not be read";
                return nullptr;
            }
            ConvertRows(xcb_get_image_data(strip.get()), rowBytes, firstRow, rows, *bitmap);
        }
        return bitmap.release();
    }

private:
    xcb_atom_t Atom(const char* name)
    {
        const auto cookie = xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookie, nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    xcb_get_property_cookie_t Property(WindowId window, xcb_atom_t property, xcb_atom_t type, std::uint32_t longs)
    {
        return xcb_get_property(m_connection, 0, window, property, type, 0, longs);
    }

    Reply<xcb_get_property_reply_t> PropertyReply(xcb_get_property_cookie_t cookie)
    {
        return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(m_connection, cookie, nullptr));
    }

    // The 32-bit items of a property of format 32, none when it is missing.
    template <typename Item>
    static std::vector<Item> Items(const xcb_get_property_reply_t* reply)
    {
        if (!reply || reply->format != 32) return {};
        const auto* items = static_cast<const Item*>(xcb_get_property_value(reply));
        return std::vector<Item>(items, items + xcb_get_property_value_length(reply) / 4);
    }

    std::string TitleOf(xcb_get_property_cookie_t netName, xcb_get_property_cookie_t name)
    {
        const auto utf8 = PropertyReply(netName);
        const auto legacy = PropertyReply(name);
        const auto text = [](const xcb_get_property_reply_t* reply) {
            return std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                               static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        };
        if (utf8 && utf8->format == 8 && xcb_get_property_value_length(utf8.get()) > 0) return text(utf8.get());
        if (!legacy || legacy->format != 8) return {};
        return legacy->type == XCB_ATOM_STRING ? Latin1ToUtf8(text(legacy.get())) : text(legacy.get());
    }

    bool IsMinimised(xcb_get_property_cookie_t netState, xcb_get_property_cookie_t state)
    {
        const std::vector<xcb_atom_t> flags = Items<xcb_atom_t>(PropertyReply(netState).get());
        const std::vector<std::uint32_t> wmState = Items<std::uint32_t>(PropertyReply(state).get());
        return std::ranges::find(flags, m_netWmStateHidden) != flags.end() ||
               (!wmState.empty() && wmState[0] == kIconicState);
    }

    // The window manager's stacking list, or the root's children; the top-most first.
    std::vector<WindowId> StackingTopFirst()
    {
        const auto listCookie = Property(m_screen->root, m_clientListStacking, XCB_ATOM_WINDOW, 65536);
        const auto treeCookie = xcb_query_tree(m_connection, m_screen->root);
        std::vector<WindowId> ids = Items<WindowId>(PropertyReply(listCookie).get());
        m_managed = !ids.empty();
        const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_connection, treeCookie, nullptr));
        if (!m_managed && tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            ids.assign(children, children + xcb_query_tree_children_length(tree.get()));
        }
        std::ranges::reverse(ids);
        return ids;
    }

    // The top-most viewable window of the stacking order, 0 when there is none.
    WindowId TopMost()
    {
        for (const WindowId id : StackingTopFirst()) {
            const Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, id), nullptr));
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) return id;
        }
        return 0;
    }

    // Asks for the window to go above its siblings; a window manager, where there is one, is
    // asked as well, since it decides the order of the windows it manages.
    void Raise(WindowId window)
    {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        if (m_managed) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = m_netActiveWindow;
            message.data.data32[0] = 2;  // the request comes from a pager-like tool
            xcb_send_event(m_connection, 0, m_screen->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&message));
        }
        xcb_flush(m_connection);
    }

    // Rows of an image reply (top-down, in the screen's format) into the bitmap's bottom-up
    // 24-bit rows, starting at the area's row firstRow. The usual screen (32 bits a pixel,
    // blue, green, red and an unused byte in memory order) is copied byte by byte.
    void ConvertRows(const std::uint8_t* data, std::size_t rowBytes, long firstRow, long rows, LmBitmap& bitmap) const
    {
        if (m_format.IsBgrx())
            ConvertRows(data, rowBytes, firstRow, rows, bitmap, [](const std::uint8_t* source, BYTE* target) {
                std::memcpy(target, source, 3);
            });
        else
            ConvertRows(data, rowBytes, firstRow, rows, bitmap, [this](const std::uint8_t* source, BYTE* target) {
                const std::uint32_t pixel = m_format.Pixel(source);
                target[0] = m_format.blue.Of(pixel);
                target[1] = m_format.green.Of(pixel);
                target[2] = m_format.red.Of(pixel);
            });
    }

    template <typename PixelCopy>
    void ConvertRows(const std::uint8_t* data, std::size_t rowBytes, long firstRow, long rows, LmBitmap& bitmap,
                     PixelCopy copy) const
    {
        const std::size_t stride = lm::RowStride(static_cast<std::uint64_t>(bitmap.width), 24);
        const int step = m_format.bytesPerPixel;
        for (long y = 0; y < rows; y++) {
            const std::uint8_t* source = data + static_cast<std::size_t>(y) * rowBytes;
            BYTE* target = bitmap.bits + static_cast<std::size_t>(bitmap.height - 1 - (firstRow + y)) * stride;
            for (long x = 0; x < bitmap.width; x++, source += step, target += 3) copy(source, target);
        }
    }

    xcb_connection_t* m_connection;
    xcb_screen_t* m_screen;
    PixelFormat m_format;
    xcb_atom_t m_clientListStacking, m_netWmName, m_utf8String, m_netWmState, m_netWmStateHidden, m_wmState,
        m_netActiveWindow, m_netFrameExtents;
    bool m_managed = false;  // a window manager publishes the stacking order
    WindowId m_previousTop = 0;
};

}  // namespace

std::unique_ptr<WindowSource> OpenX11WindowSource(std::string& error)
{
    std::string reason;
    if (!lm::ondemand::Load({lm::ondemand::kXcb}, reason)) {
        error = "Capture needs an X11 session: " + reason;
        return nullptr;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        error = NoDisplayMessage();
        return nullptr;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_t* screen = ScreenNumber(setup, screenNumber);
    PixelFormat format;
    if (!screen || !ReadPixelFormat(setup, screen, format)) {
        xcb_disconnect(connection);
        error = "Capture needs a true-colour X screen of 16, 24 or 32 bits a pixel";
        return nullptr;
    }
    return std::make_unique<X11WindowSource>(connection, screen, format);
}

}  // namespace lm::capture
