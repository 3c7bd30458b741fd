/*
 * Runs an Xvfb server as a child process and drives it over a single Xlib connection that the
 * methods share. The constructor must learn the display number from a pipe before it can connect,
 * so a finished constructor means a server that has answered. Tests then get a window id from
 * WaitForWindow and pass it to the other methods. Queries wait for the server's reply, while
 * pointer and key events may sit in Xlib's buffer until Sync or another request that flushes it.
 */
#include "support/xdisplay.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <csignal>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace {

// Reads byte by byte up to the newline, so "57\n" gives "57". The timeout bounds each wait for a
// byte, not the whole read. A timeout or end of file returns what has arrived so far, and the
// constructor takes an empty result as a failed start.
std::string ReadDisplayNumber(int fd, std::chrono::milliseconds timeout)
{
    std::string number;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, static_cast<int>(timeout.count())) > 0) {
        char c = 0;
        if (read(fd, &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    return number;
}

// Xlib's default handler ends the process on any protocol error, such as a
// request for a window that has just gone; the test's own checks report what
// went wrong instead.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

std::string WindowTitle(Display* x, Window w)
{
    char* title = nullptr;
    if (XFetchName(x, w, &title) == 0 || title == nullptr) return {};
    std::string result = title;
    XFree(title);
    return result;
}

} // namespace

VirtualDisplay::VirtualDisplay()
{
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    Child::Options options;
    options.args = {"-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"};
    options.passFd = fds[1];
    options.underTest = false;
    try {
        server = std::make_unique<Child>(XVFB_PATH, options);
    } catch (...) {
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    // With this process's write end closed, a server that dies early ends the pipe, and the read
    // returns at once instead of waiting out its 20 seconds.
    close(fds[1]);
    const std::string number = ReadDisplayNumber(fds[0], std::chrono::seconds(20));
    close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start: " + server->Stderr());
    name = ":" + number;
    // Xlib keeps one error handler for the whole process, not one for each display.
    XSetErrorHandler(IgnoreXError);
    x = XOpenDisplay(name.c_str());
    if (x == nullptr) throw std::runtime_error("cannot open display " + name);
}

VirtualDisplay::~VirtualDisplay()
{
    // The connection goes before the server does, because Xlib ends the process when it finds a
    // connection broken.
    if (x != nullptr) XCloseDisplay(x);
    server->Signal(SIGTERM);
    server->Wait(std::chrono::seconds(5));
}

XWindowId VirtualDisplay::WaitForWindow(const std::string& title, std::chrono::milliseconds timeout,
                                        const std::function<bool()>& alive)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The body runs before either condition is tested, so even a zero timeout gets one look at the
    // windows.
    do {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count);
        Window found = 0;
        for (unsigned i = 0; i < count && found == 0; ++i) {
            XWindowAttributes attributes{};
            if (WindowTitle(x, children[i]) == title && XGetWindowAttributes(x, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable)
                found = children[i];
        }
        if (children != nullptr) XFree(children);
        if (found != 0) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (alive() && std::chrono::steady_clock::now() < deadline);
    return 0;
}

bool VirtualDisplay::Size(XWindowId window, int& width, int& height)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x, window, &attributes) == 0) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

std::string VirtualDisplay::WindowClass(XWindowId window)
{
    XClassHint hint{};
    if (XGetClassHint(x, window, &hint) == 0) return "";
    std::string windowClass = hint.res_class != nullptr ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return windowClass;
}

std::vector<std::uint32_t> VirtualDisplay::Capture(XWindowId window, int width, int height)
{
    std::vector<std::uint32_t> pixels;
    XImage* image =
        XGetImage(x, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // The top byte is forced to opaque: a pixel read as 0x00123456 is stored as 0xFF123456.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back(0xFF000000u | (static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFFu));
    XDestroyImage(image);
    return pixels;
}

void VirtualDisplay::RequestClose(XWindowId window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // Format 32 data travels in longs, even where a long has 64 bits.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &event);
    XSync(x, False);
}

void VirtualDisplay::MovePointer(XWindowId window, int column, int row)
{
    int screenX = 0;
    int screenY = 0;
    Window child = 0;
    // XTEST wants root coordinates: (10, 20) in a window whose origin is at (100, 50) becomes
    // (110, 70).
    XTranslateCoordinates(x, window, DefaultRootWindow(x), column, row, &screenX, &screenY, &child);
    XTestFakeMotionEvent(x, -1, screenX, screenY, CurrentTime);
}

void VirtualDisplay::TapKey(const char* keysymName)
{
    // A keycode names a physical key without modifiers, so "A" taps the same key as "a", with no
    // Shift held.
    const KeyCode code = XKeysymToKeycode(x, XStringToKeysym(keysymName));
    XTestFakeKeyEvent(x, code, True, CurrentTime);
    XTestFakeKeyEvent(x, code, False, CurrentTime);
}

void VirtualDisplay::Sync() { XSync(x, False); }
