// Test helper: drops a file on an X11 window the way a file manager does, by the XDND protocol
// (version 5): enter, a position over the window's middle, the drop, the file's URI given as
// text/uri-list when the window asks for the selection, and the window's finished message.
// Fails when the window does not take drops, refuses this one or does not finish it in time.
// Usage: drop_file WINDOW_ID PATH
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The highest version offered; main lowers it when the target advertises a smaller one.
constexpr long kXdndVersion = 5;
// One limit for the whole exchange, counted from just before the enter message, not for each
// reply.
constexpr auto kTimeout = std::chrono::seconds(10);

struct Atoms {
    Atom aware, selection, enter, position, status, drop, finished, action_copy, uri_list;
};

// False makes the server create an atom that does not exist yet, so the lookup works even if no
// other client has used the name. The results fill Atoms by position, so their order must match
// its fields.
Atoms intern(Display* display) {
    const auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
    return {atom("XdndAware"),    atom("XdndSelection"),  atom("XdndEnter"),
            atom("XdndPosition"), atom("XdndStatus"),     atom("XdndDrop"),
            atom("XdndFinished"), atom("XdndActionCopy"), atom("text/uri-list")};
}

// file:// and the path with every byte outside the unreserved ones escaped as %XX.
std::string file_uri(const std::string& path) {
    std::string uri = "file://";
    // Bytes are taken as unsigned so that one above 127 escapes to two digits: 0xC3 gives %C3,
    // where a negative char would widen to FFFFFFC3.
    for (const unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the terminating null.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri + "\r\n";
}

void send_message(Display* display, Window target, Atom type, long l0, long l1, long l2, long l3,
                  long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    // With no event mask the event goes to the client that created the window, whatever events it
    // has selected.
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

// The next event, or false when none comes before the deadline.
bool next_event(Display* display, std::chrono::steady_clock::time_point deadline, XEvent& event) {
    // Xlib may already have read events into its own queue, where poll on the socket would not see
    // them, so the queue is checked first. Poll can also wake without a whole event, hence the
    // loop with a freshly computed wait.
    while (XPending(display) == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Also keeps a negative timeout from poll, which would then wait without limit.
        if (left.count() <= 0) return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left.count()));
    }
    XNextEvent(display, &event);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WINDOW_ID PATH\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "drop_file: cannot open the display\n");
        return 1;
    }
    // Base 0 takes the id in decimal or, with 0x, in hexadecimal: "0x2a" and "42" are the same
    // window.
    const Window target = std::strtoul(argv[1], nullptr, 0);
    const std::string uri = file_uri(argv[2]);
    const Atoms atoms = intern(display);

    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A window without the property still yields Success, with a count of zero, so both are
    // tested.
    if (XGetWindowProperty(display, target, atoms.aware, 0, 1, False, XA_ATOM, &type, &format,
                           &count, &after, &data) != Success ||
        count == 0) {
        std::fprintf(stderr, "drop_file: window %s takes no drops (no XdndAware)\n", argv[1]);
        return 1;
    }
    // Xlib hands out 32-bit items as C longs, so the value is read at the width of an Atom. A
    // target advertising 3 gives 3, one advertising 6 gives 5.
    const long version = std::min(kXdndVersion, static_cast<long>(*reinterpret_cast<Atom*>(data)));
    XFree(data);

    // The source: a window of our own that owns the selection and hears the replies.
    const Window source =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Ownership comes before the first message, because the server sends the target's request for
    // the data to whoever owns the selection.
    XSetSelectionOwner(display, atoms.selection, source, CurrentTime);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, target, &attributes);
    int root_x = 0, root_y = 0;
    Window child = None;
    // The position message carries root coordinates: a 640 by 400 window whose corner is at 100,
    // 50 gives 420, 250.
    XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2,
                          attributes.height / 2, &root_x, &root_y, &child);

    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    // The version sits in the top byte, so 5 becomes 0x05000000. The low bit stays clear, which
    // says that the types all fit in the last three fields; only one is offered.
    send_message(display, target, atoms.enter, static_cast<long>(source), version << 24,
                 static_cast<long>(atoms.uri_list), None, None);
    // x goes in the upper 16 bits and y in the lower: 420, 250 is sent as 0x01A400FA.
    send_message(display, target, atoms.position, static_cast<long>(source), 0,
                 (static_cast<long>(root_x) << 16) | root_y, CurrentTime,
                 static_cast<long>(atoms.action_copy));
    // Keeps the drop from being sent twice and picks the wording if time runs out.
    bool dropped = false;
    for (;;) {
        XEvent event{};
        if (!next_event(display, deadline, event)) {
            std::fprintf(stderr, "drop_file: the window did not %s in time\n",
                         dropped ? "finish the drop" : "answer the position");
            return 1;
        }
        if (event.type == ClientMessage && event.xclient.message_type == atoms.status) {
            // Bit 0 of the second field is the target's acceptance.
            if ((event.xclient.data.l[1] & 1) == 0) {
                std::fprintf(stderr, "drop_file: the window refuses the drop\n");
                return 1;
            }
            // A target may send more than one status, but only the first accepting one triggers
            // the drop.
            if (!dropped)
                send_message(display, target, atoms.drop, static_cast<long>(source), 0, CurrentTime,
                             None, None);
            dropped = true;
        } else if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // None tells the requestor that the conversion was refused; it stands for every type
            // but the URI list.
            reply.xselection.property = None;
            if (request.target == atoms.uri_list) {
                // The data must be in the property before the notify goes out, since the requestor
                // reads it on that event.
                XChangeProperty(display, request.requestor, request.property, atoms.uri_list, 8,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(uri.data()),
                                static_cast<int>(uri.size()));
                reply.xselection.property = request.property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished) {
            break;
        }
    }
    // The source window has to live until here, as the target addresses its replies to it.
    XDestroyWindow(display, source);
    XCloseDisplay(display);
    return 0;
}
