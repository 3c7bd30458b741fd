// A private X server for one test: Xvfb on a free display number, and the
// few things a test does with it through Xlib: find a window by its title,
// read its pixels, send it input and ask it to close as a window manager would.
#pragma once

#include "support/process.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Xlib's own header defines macros that clash with GoogleTest, so it stays in
// the implementation; a window is an X resource id.
struct _XDisplay; // NOLINT(bugprone-reserved-identifier): Xlib's own name for its display
using XWindowId = unsigned long;

class VirtualDisplay {
public:
    VirtualDisplay(); // throws when Xvfb does not come up
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& Name() const { return name; } // for DISPLAY

    // The first viewable top-level window titled title; 0 after the timeout,
    // or as soon as alive says that the window's owner has gone.
    XWindowId WaitForWindow(const std::string& title, std::chrono::milliseconds timeout,
                            const std::function<bool()>& alive);
    // The window's size; false when the server knows no such window.
    bool Size(XWindowId window, int& width, int& height);
    // The class part of the window's WM_CLASS; empty when it has none.
    std::string WindowClass(XWindowId window);
    // The window's pixels as opaque packed ARGB8888 values, row after row.
    std::vector<std::uint32_t> Capture(XWindowId window, int width, int height);
    // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
    void RequestClose(XWindowId window);
    // Real input through the XTEST extension.
    // Moves the pointer to (x, y) inside window.
    void MovePointer(XWindowId window, int x, int y);
    void TapKey(const char* keysymName);
    void Sync();

private:
    std::unique_ptr<Child> server;
    std::string name;
    _XDisplay* x = nullptr;
};
