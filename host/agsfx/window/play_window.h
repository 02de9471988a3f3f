// The window of agsfx play, as the play loop sees it: a picture of the back
// buffer at a whole-number zoom, a title, and the user's keys turned into
// what they ask for. One backend per platform: SDL2 on Linux
// (play_window_sdl.cpp), Win32 with GDI on Windows (play_window_win32.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace agsfx {

class LiveScene;

// What a key press or the window manager asks of the play loop.
enum class PlayInput { Quit, Pause, Step, Restart, ZoomIn, ZoomOut, Save };

// The largest zoom up to `wanted` (at least 1) at which a width x height
// picture fits in room x roomHeight pixels; a room of 0 is no limit.
inline int FittingZoom(int wanted, int width, int height, int room, int roomHeight) {
    int zoom = wanted < 1 ? 1 : wanted;
    while (zoom > 1 && ((room > 0 && width * zoom > room) || (roomHeight > 0 && height * zoom > roomHeight))) --zoom;
    return zoom;
}

class PlayWindow {
public:
    // Prepares the platform's windowing (no window is shown yet); null with
    // *error when there is no display to show one on.
    static std::unique_ptr<PlayWindow> Create(std::string* error);
    virtual ~PlayWindow() = default;

    // Shows the window for a back buffer of width x height at `zoom`.
    virtual bool Open(int width, int height, int zoom, std::string* error) = 0;
    // A back buffer of another size (the scene's size changed on a reload).
    virtual bool Resize(int width, int height, std::string* error) = 0;
    // Clamped to 1..kMaxZoom, and to what fits on the screen (Room).
    virtual void SetZoom(int zoom) = 0;
    virtual int zoom() const = 0;
    // The room the picture has on the screen the window is on: its usable
    // area less the window's frame; 0 where it is not known.
    virtual void Room(int& width, int& height) const = 0;
    // Shows the frame `live` has just played (its read-back pixels).
    virtual void Show(LiveScene& live) = 0;
    virtual void SetTitle(const std::string& title) = 0;

    // The picture shown, opaque X8R8G8B8 words, for saving it.
    virtual const std::vector<std::uint32_t>& pixels() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;

    // Waits at most `milliseconds` (0: takes only what is queued) for input
    // and appends what the user asked for; true when any event came in, so
    // that the caller looks again at what is due.
    virtual bool Wait(int milliseconds, std::vector<PlayInput>& input) = 0;
};

}  // namespace agsfx
