#include "platform/sdl/x11_picture.h"

#if PLUMMET_HAVE_X11_PICTURE
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

#include <bit>
#include <cstddef>
#include <vector>

#if PLUMMET_HAVE_X11_PICTURE

namespace {

// The pixel masks of a visual whose pixels WindowPicture writes as PixelOrder::xrgb8888.
constexpr unsigned long kRedMask = 0xFF0000;
constexpr unsigned long kGreenMask = 0xFF00;
constexpr unsigned long kBlueMask = 0xFF;
constexpr int kBitsPerPixel = 32;
// A put's completion normally came long before the next frame; waiting for one that does not
// come (a server that stalls) is given up after this many slices of kCompletionSliceMs.
constexpr int kCompletionSliceMs = 100;
constexpr int kCompletionSlices = 20;

// Xlib's error handler is one for the whole process and is handed no data of its caller, so the
// connection whose errors are ours and the handler ours replaced are kept here. Errors of every
// other connection (SDL's) go to the handler replaced, as before.
struct ErrorCatch {
    Display* display = nullptr;
    XErrorHandler replaced = nullptr;
    int errors = 0;
};
ErrorCatch error_catch;

int catch_error(Display* display, XErrorEvent* event) {
    if (display != nullptr && display == error_catch.display) {
        ++error_catch.errors;
        return 0;
    }
    return error_catch.replaced != nullptr ? error_catch.replaced(display, event) : 0;
}

}  // namespace

struct X11Picture::State {
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    int completion_type = 0;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool attached = false;
    bool put_pending = false;  // a put's completion is still to come

    bool make_image(int width_px, int height_px);
    void free_image();
    bool wait_for_put();
    void put(int left_px, int top_px, int width_px, int height_px, bool last);
    bool errors() const { return error_catch.errors > 0; }
};

// An image of the size with its own shared segment, attached by the server; the attach is
// checked with one round trip, since a display on another machine refuses it.
bool X11Picture::State::make_image(int width_px, int height_px) {
    free_image();
    if (width_px <= 0 || height_px <= 0) return false;
    image =
        XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment,
                        static_cast<unsigned>(width_px), static_cast<unsigned>(height_px));
    if (image == nullptr) return false;
    const int native_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    if (image->bits_per_pixel != kBitsPerPixel || image->byte_order != native_order ||
        image->bytes_per_line % static_cast<int>(sizeof(uint32_t)) != 0) {
        free_image();
        return false;
    }
    const size_t bytes =
        static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height_px);
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        free_image();
        return false;
    }
    void* address = shmat(segment.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(segment.shmid, IPC_RMID, nullptr);
        segment.shmid = -1;
        free_image();
        return false;
    }
    segment.shmaddr = static_cast<char*>(address);
    image->data = segment.shmaddr;
    segment.readOnly = False;
    const int errors_before = error_catch.errors;
    attached = XShmAttach(display, &segment) != 0;
    XSync(display, False);
    // Marked for removal now: it goes when both sides have let go of it, even after a crash.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached || error_catch.errors != errors_before) {
        attached = false;
        free_image();
        return false;
    }
    return true;
}

// Lets go of the image: the server detaches first, and is waited for, so that it reads no
// segment that is gone.
void X11Picture::State::free_image() {
    if (attached) {
        XShmDetach(display, &segment);
        XSync(display, False);
        attached = false;
    }
    // The completions that came meanwhile are of this image's puts: none is taken for a later one.
    while (display != nullptr && XEventsQueued(display, QueuedAlready) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
    }
    put_pending = false;
    if (segment.shmaddr != nullptr) shmdt(segment.shmaddr);
    segment = XShmSegmentInfo{};
    segment.shmid = -1;
    if (image != nullptr) {
        image->data = nullptr;
        XDestroyImage(image);
    }
    image = nullptr;
}

// Takes the completion of the last put, so that the image may be written again. It has normally
// come already and is found without blocking; else the connection is waited on until it comes.
// False: it did not come (an error of ours instead, or a server that stalls).
bool X11Picture::State::wait_for_put() {
    for (int slice = 0; put_pending && slice <= kCompletionSlices; ++slice) {
        while (put_pending && XEventsQueued(display, QueuedAfterReading) > 0) {
            XEvent event{};
            XNextEvent(display, &event);
            if (event.type == completion_type &&
                reinterpret_cast<const XShmCompletionEvent&>(event).shmseg == segment.shmseg)
                put_pending = false;
        }
        if (!put_pending || errors()) break;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, kCompletionSliceMs);
    }
    return !put_pending && !errors();
}

// Puts a rectangle of the image at the same place in the window; the last put of a present asks
// for its completion, which tells that the server has read the image.
void X11Picture::State::put(int left_px, int top_px, int width_px, int height_px, bool last) {
    XShmPutImage(display, window, gc, image, left_px, top_px, left_px, top_px,
                 static_cast<unsigned>(width_px), static_cast<unsigned>(height_px),
                 last ? True : False);
    if (last) put_pending = true;
}

X11Picture::X11Picture() = default;

X11Picture::~X11Picture() {
    close();
}

X11Picture::Refusal X11Picture::open(SDL_Window* window) {
    close();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return Refusal::not_x11;
    Display* display = XOpenDisplay(DisplayString(info.info.x11.display));
    if (display == nullptr) return Refusal::no_display;
    state_ = std::make_unique<State>();
    state_->display = display;
    state_->window = info.info.x11.window;
    state_->segment.shmid = -1;
    error_catch = ErrorCatch{display, XSetErrorHandler(catch_error), 0};
    int major = 0;
    int minor = 0;
    Bool pixmaps = False;
    int event_base = 0;
    int error_base = 0;
    int opcode = 0;
    if (XShmQueryExtension(display) == 0 ||
        XShmQueryVersion(display, &major, &minor, &pixmaps) == 0 ||
        XQueryExtension(display, "MIT-SHM", &opcode, &event_base, &error_base) == 0) {
        close();
        return Refusal::no_shared_memory;
    }
    state_->completion_type = event_base + ShmCompletion;
    // SDL takes a DirectColor visual where there is one, and gives its window a colormap of
    // linear ramps: there, as on TrueColor, a pixel shows the colour of its own value.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, state_->window, &attributes) == 0 ||
        attributes.visual == nullptr ||
        (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor) ||
        (attributes.depth != 24 && attributes.depth != 32) ||
        attributes.visual->red_mask != kRedMask || attributes.visual->green_mask != kGreenMask ||
        attributes.visual->blue_mask != kBlueMask) {
        close();
        return Refusal::visual;
    }
    state_->visual = attributes.visual;
    state_->depth = attributes.depth;
    state_->gc = XCreateGC(display, state_->window, 0, nullptr);
    int width_px = 0;
    int height_px = 0;
    SDL_GetWindowSizeInPixels(window, &width_px, &height_px);
    if (state_->gc == nullptr || !state_->make_image(width_px, height_px) || state_->errors()) {
        close();
        return Refusal::no_image;
    }
    return Refusal::none;
}

void X11Picture::close() {
    if (state_ == nullptr) return;
    Display* display = state_->display;
    XSync(display, False);  // every put is done before the window may go
    state_->free_image();
    if (state_->gc != nullptr) XFreeGC(display, state_->gc);
    XSync(display, False);
    // Ours is put back only where it is still the handler: one installed after it stays, and
    // hands every error to the one ours replaced, as ours now does.
    const XErrorHandler current = XSetErrorHandler(error_catch.replaced);
    if (current != catch_error) XSetErrorHandler(current);
    error_catch.display = nullptr;
    error_catch.errors = 0;
    XCloseDisplay(display);
    state_.reset();
}

bool X11Picture::is_open() const {
    return state_ != nullptr;
}

X11Picture::Shown X11Picture::show(WindowPicture& picture, const Frame* frame, int width_px,
                                   int height_px, DisplayTime& time) {
    if (state_ == nullptr) return Shown::failed;
    State& s = *state_;
    bool ready = !s.errors();
    if (ready &&
        (s.image == nullptr || s.image->width != width_px || s.image->height != height_px)) {
        if (width_px <= 0 || height_px <= 0) return Shown::shown;  // nothing of it is seen
        ready = s.make_image(width_px, height_px);
        picture.forget_output();
    } else if (ready) {
        time.measure([&] { ready = s.wait_for_put(); });
    }
    if (!ready) {
        close();
        picture.forget_output();
        return Shown::failed;
    }
    const int pitch_px = s.image->bytes_per_line / static_cast<int>(sizeof(uint32_t));
    const bool whole =
        picture.fit(reinterpret_cast<uint32_t*>(s.image->data), width_px, height_px, pitch_px);
    const std::vector<PixelRect>* changed = frame != nullptr ? &picture.write(*frame) : nullptr;
    if (!whole && changed != nullptr && changed->empty()) return Shown::shown;
    time.measure([&] {
        if (whole || changed == nullptr) {
            s.put(0, 0, width_px, height_px, true);
        } else {
            for (size_t i = 0; i < changed->size(); ++i) {
                const PixelRect& r = (*changed)[i];
                s.put(r.left_px, r.top_px, r.width_px, r.height_px, i + 1 == changed->size());
            }
        }
        XFlush(s.display);
    });
    return Shown::shown;
}

#else

struct X11Picture::State {};

X11Picture::X11Picture() = default;

X11Picture::~X11Picture() = default;

X11Picture::Refusal X11Picture::open(SDL_Window* /*window*/) {
    return Refusal::not_built;
}

void X11Picture::close() {}

bool X11Picture::is_open() const {
    return false;
}

X11Picture::Shown X11Picture::show(WindowPicture& /*picture*/, const Frame* /*frame*/,
                                   int /*width_px*/, int /*height_px*/, DisplayTime& /*time*/) {
    return Shown::failed;
}

#endif
