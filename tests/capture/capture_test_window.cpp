// A window of known colours for the capture's tests, shown by a process of its own:
//   capture_test_window TITLE X Y WIDTH HEIGHT [RRGGBB] [--iconic]
// Its leftmost 30 columns are magenta; the rest of its top half has the colour RRGGBB (red by
// default), its bottom half is blue on the left and green on the right. Prints "ready ID" once
// it has been painted, then repaints until it is killed. --iconic asks to be minimised.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Width in pixels of the magenta stripe painted down the window's left side.
constexpr int kStripe = 30;

// Looks up the atom for a name, creating it if needed since only_if_exists is 0; a failed request
// yields XCB_ATOM_NONE, and free also handles a null reply.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// Sets the context's foreground to colour, used as the pixel value as given, then fills one
// rectangle; coordinates are narrowed to the protocol's 16-bit fields.
void Fill(xcb_connection_t* connection, xcb_window_t window, xcb_gcontext_t gc, uint32_t colour, int x, int y,
          int width, int height)
{
    xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t rect{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(width),
                               static_cast<uint16_t>(height)};
    xcb_poly_fill_rectangle(connection, window, gc, 1, &rect);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: capture_test_window TITLE X Y WIDTH HEIGHT [RRGGBB] [--iconic]\n");
        return 2;
    }
    const std::string title = argv[1];
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]), width = std::atoi(argv[4]), height = std::atoi(argv[5]);
    uint32_t body = 0xFF0000;
    bool iconic = false;
    // Any extra argument other than --iconic is read as a hex colour, so the last colour given
    // wins.
    for (int i = 6; i < argc; i++) {
        if (std::strcmp(argv[i], "--iconic") == 0)
            iconic = true;
        else
            body = static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 16));
    }

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    // Values follow the order of the mask bits: a black background, then the events wanted; Expose
    // drives every repaint.
    const uint32_t values[] = {0x000000, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    // The title is stored both as WM_NAME and as UTF-8 _NET_WM_NAME, so a reader of either
    // property finds it.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, Atom(connection, "_NET_WM_NAME"),
                        Atom(connection, "UTF8_STRING"), 8, static_cast<uint32_t>(title.size()), title.data());
    // WM_NORMAL_HINTS: the position and size are the user's, so a window manager keeps them.
    uint32_t hints[18] = {};
    hints[0] = 1 | 2;  // USPosition | USSize
    hints[1] = static_cast<uint32_t>(x);
    hints[2] = static_cast<uint32_t>(y);
    hints[3] = static_cast<uint32_t>(width);
    hints[4] = static_cast<uint32_t>(height);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                        32, 18, hints);
    xcb_map_window(connection, window);
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, window, 0, nullptr);
    xcb_flush(connection);

    bool announced = false;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        // The top bit of response_type marks events sent by another client; masking it off lets
        // such Expose events repaint too.
        if ((event->response_type & 0x7F) == XCB_EXPOSE) {
            // The stripe is drawn last and covers the left columns of both halves. For 200 x 120,
            // rows 0-59 take the body colour, blue fills columns 0-99 of rows 60-119 and green
            // columns 100-199; height - height / 2 gives an odd extra row to the bottom half.
            Fill(connection, window, gc, body, 0, 0, width, height / 2);
            Fill(connection, window, gc, 0x0000FF, 0, height / 2, width / 2, height - height / 2);
            Fill(connection, window, gc, 0x00FF00, width / 2, height / 2, width - width / 2, height - height / 2);
            Fill(connection, window, gc, 0xFF00FF, 0, 0, kStripe, height);
            // A request with a reply is a round trip: once it returns, the server has processed
            // the fills sent before it, so the picture is complete before ready is printed.
            xcb_get_input_focus_reply_t* sync = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
            std::free(sync);
            if (!announced) {
                announced = true;
                // Minimising is asked only after the first paint, through a WM_CHANGE_STATE client
                // message sent to the root with the substructure masks so a window manager
                // receives it.
                if (iconic) {
                    xcb_client_message_event_t message{};
                    message.response_type = XCB_CLIENT_MESSAGE;
                    message.format = 32;
                    message.window = window;
                    message.type = Atom(connection, "WM_CHANGE_STATE");
                    message.data.data32[0] = 3;  // IconicState
                    xcb_send_event(connection, 0, screen->root,
                                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                   reinterpret_cast<const char*>(&message));
                    xcb_flush(connection);
                }
                // The parent reads this line to learn the window id; fflush is needed because
                // stdout is a pipe and would otherwise stay buffered.
                std::printf("ready %u\n", window);
                std::fflush(stdout);
            }
        }
        std::free(event);
    }
    // Reached when xcb_wait_for_event returns null, as it does once the connection fails.
    xcb_disconnect(connection);
    return 0;
}
