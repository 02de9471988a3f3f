// A play window driven as its user would drive it: the process that shows
// it, the window found by its title, then its title read, keys pressed and
// pixels grabbed. The Linux and the Wine window tests share it.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "image/image.h"
#include "play/x_display.h"

namespace pgfx::testing {

// The frame number a play window's title shows, or -1.
inline int FrameIn(const std::string& title) {
    std::smatch match;
    static const std::regex frame(" frame ([0-9]+) ");
    return std::regex_search(title, match, frame) ? std::stoi(match[1]) : -1;
}

class PlayWindow {
public:
    // Starts the process (`start` returns it) and waits up to `findSeconds`
    // for a window whose title begins with `titlePrefix`.
    template <class Start>
    PlayWindow(const XDisplay& display, Start start, const std::string& titlePrefix, double findSeconds)
        : display_(display), process_(start()) {
        Eventually([&] { return !(window_ = display_.FindWindow(titlePrefix)).empty(); }, findSeconds);
    }

    const std::string& window() const { return window_; }
    std::string Title() const { return display_.Title(window_); }
    bool TitleHas(const std::string& words) const {
        return Eventually([&] { return Title().find(words) != std::string::npos; });
    }
    // The title comes to show frame `frame` and every one of `words`.
    bool Shows(int frame, const std::vector<std::string>& words = {}) const {
        return Eventually([&] {
            std::string title = Title();
            for (const std::string& word : words)
                if (title.find(word) == std::string::npos) return false;
            return FrameIn(title) == frame;
        });
    }
    void Key(const std::string& key) const { display_.Key(window_, key); }
    image::Image Grab() const { return display_.Grab(window_); }
    ChildProcess& process() { return process_; }

private:
    const XDisplay& display_;
    ChildProcess process_;
    std::string window_;
};

}  // namespace pgfx::testing
