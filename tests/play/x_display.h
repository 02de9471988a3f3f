// A private virtual X display (Xvfb, which picks a free display number and
// says it with -displayfd) and the X tools the window tests drive it with:
// xdotool to find windows, read titles and press keys, xwd to grab pixels.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>

#include "image/image.h"

namespace pgfx::testing {

class XDisplay {
public:
    // Starts a display of its own.
    XDisplay();
    // Drives a display that runs already (":N"), leaving it running.
    explicit XDisplay(std::string name) : name_(std::move(name)) {}
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }

    // The first window whose title starts with `prefix` and goes on past
    // "prefix ... | ", or empty.
    std::string FindWindow(const std::string& prefix) const;
    std::string Title(const std::string& window) const;
    // Gives the window the keyboard and presses `key` (an X key name: space, Right, plus).
    void Key(const std::string& window, const std::string& key) const;
    // The window's pixels as the screen shows them, opaque; empty on failure.
    image::Image Grab(const std::string& window) const;

private:
    std::string Tool(const std::string& command) const;
    pid_t server_ = -1;
    std::string name_;
};

}  // namespace pgfx::testing
