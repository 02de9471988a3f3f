// The window of agsfx play on Linux: SDL2, the back buffer as a streaming
// texture copied at a whole-number zoom with nearest-pixel sampling, so that
// every back-buffer pixel becomes a K x K square of exactly its colour.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "agsfx/cli/options.h"
#include "agsfx/window/play_scene.h"
#include "agsfx/window/play_window.h"

namespace agsfx {

namespace {

// Keeps the last picture in pixels_, so that Present can redraw it at any time without the scene.
// Open has to succeed before Resize, SetZoom or SetTitle, which use the window or renderer without
// a test.
class SdlWindow final : public PlayWindow {
public:
    // The reverse of the order of creation: a texture belongs to its renderer and the renderer to
    // its window. The tests cover a window that was never opened, or only in part.
    ~SdlWindow() override {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    // The room is first asked for with no window yet, so without its frame; Resize asks again once
    // there is one and may lower the zoom. A 640 x 400 picture at zoom 3 in a room of 1900 x 1040
    // would be 1920 wide, so it gets zoom 2.
    bool Open(int width, int height, int zoom, std::string* error) override {
        int room = 0, roomHeight = 0;
        Room(room, roomHeight);
        zoom_ = FittingZoom(std::clamp(zoom, 1, kMaxZoom), width, height, room, roomHeight);
        window_ = SDL_CreateWindow("agsfx play", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width * zoom_,
                                   height * zoom_, SDL_WINDOW_SHOWN);
        if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!window_ || !renderer_) {
            *error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        return Resize(width, height, error);
    }

    bool Resize(int width, int height, std::string* error) override {
        // The same size keeps the texture and the picture shown, so nothing goes black; the test
        // of texture_ lets the first call, from Open, through.
        if (texture_ && width == width_ && height == height_) return true;
        if (texture_) SDL_DestroyTexture(texture_);
        // X8R8G8B8: the back buffer's words as they are, alpha unseen, as the player sees it.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!texture_) {
            *error = std::string("cannot make the window's picture: ") + SDL_GetError();
            return false;
        }
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        width_ = width;
        height_ = height;
        // Opaque black until the next Show, in step with the new texture's size.
        pixels_.assign(static_cast<size_t>(width) * height, 0xFF000000u);
        int room = 0, roomHeight = 0;
        Room(room, roomHeight);
        // Starts from the present zoom, so a larger picture can lower it, but a smaller one does
        // not raise it again.
        zoom_ = FittingZoom(zoom_, width_, height_, room, roomHeight);
        SDL_SetWindowSize(window_, width_ * zoom_, height_ * zoom_);
        Present();
        return true;
    }

    // Both stay 0 when the display's bounds cannot be had, which FittingZoom takes as no limit.
    // Without a window, or when its display is unknown, display 0 is measured.
    void Room(int& width, int& height) const override {
        width = height = 0;
        SDL_Rect usable;
        const int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
        if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0) return;
        int top = 0, left = 0, bottom = 0, right = 0;
        if (window_) SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right);
        width = usable.w - left - right;
        height = usable.h - top - bottom;
    }

    void SetZoom(int zoom) override {
        int room = 0, roomHeight = 0;
        Room(room, roomHeight);
        zoom = FittingZoom(std::clamp(zoom, 1, kMaxZoom), width_, height_, room, roomHeight);
        // Compared after fitting, so zooming in at the largest size that fits neither resizes nor
        // redraws.
        if (zoom == zoom_) return;
        zoom_ = zoom;
        SDL_SetWindowSize(window_, width_ * zoom_, height_ * zoom_);
        Present();
    }
    int zoom() const override { return zoom_; }

    void Show(LiveScene& live) override {
        // Present reads width_ x height_ words from pixels_, so a frame with another pixel count
        // is not taken over and the last picture is drawn again.
        if (live.pixels().size() == pixels_.size()) pixels_ = live.pixels();
        Present();
    }

    void SetTitle(const std::string& title) override {
        if (title != title_) SDL_SetWindowTitle(window_, title.c_str());
        title_ = title;
    }

    const std::vector<std::uint32_t>& pixels() const override { return pixels_; }
    int width() const override { return width_; }
    int height() const override { return height_; }

    // Once one event is in, the rest of the queue is taken without waiting. True can come with
    // nothing appended, as for a key that has no meaning here.
    bool Wait(int milliseconds, std::vector<PlayInput>& input) override {
        SDL_Event event;
        if (!(milliseconds > 0 ? SDL_WaitEventTimeout(&event, milliseconds) : SDL_PollEvent(&event))) return false;
        do Take(event, input);
        while (SDL_PollEvent(&event));
        return true;
    }

private:
    void Present() {
        if (!texture_) return;
        // The pitch is in bytes, four to a pixel: 1280 for a row of 320.
        SDL_UpdateTexture(texture_, nullptr, pixels_.data(), width_ * 4);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_Rect target = {0, 0, width_ * zoom_, height_ * zoom_};
        SDL_RenderCopy(renderer_, texture_, nullptr, &target);
        SDL_RenderPresent(renderer_);
    }

    void Take(const SDL_Event& event, std::vector<PlayInput>& input) {
        if (event.type == SDL_QUIT) input.push_back(PlayInput::Quit);
        // Window events other than closing redraw the picture, since its contents may have been
        // lost or uncovered. Closing the only window makes SDL send SDL_QUIT as well, so Quit can
        // be appended twice.
        if (event.type == SDL_WINDOWEVENT && window_) {
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) input.push_back(PlayInput::Quit);
            else Present();
        }
        // Key repeats are not filtered out, so holding the right arrow asks for one Step after
        // another.
        if (event.type != SDL_KEYDOWN || !window_) return;
        switch (event.key.keysym.sym) {
            case SDLK_ESCAPE: input.push_back(PlayInput::Quit); break;
            case SDLK_SPACE: input.push_back(PlayInput::Pause); break;
            case SDLK_RIGHT: input.push_back(PlayInput::Step); break;
            case SDLK_r: input.push_back(PlayInput::Restart); break;
            // The key symbol leaves Shift out of account: where plus is Shift with the equals key,
            // SDL reports equals.
            case SDLK_PLUS:
            case SDLK_EQUALS:
            case SDLK_KP_PLUS: input.push_back(PlayInput::ZoomIn); break;
            case SDLK_MINUS:
            case SDLK_KP_MINUS: input.push_back(PlayInput::ZoomOut); break;
            case SDLK_s: input.push_back(PlayInput::Save); break;
            default: break;
        }
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    // The size is in back-buffer pixels; the window's is this times zoom_.
    int width_ = 0, height_ = 0, zoom_ = 1;
    std::vector<std::uint32_t> pixels_;
    std::string title_;
};

}  // namespace

std::unique_ptr<PlayWindow> PlayWindow::Create(std::string* error) {
    // agsfx ends on Ctrl-C itself; SDL is not to turn it into a window event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL reads this hint when a texture is created, so it has to be set before Resize makes one.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    // From here on the window's destructor quits SDL.
    auto window = std::make_unique<SdlWindow>();
    // With no display SDL falls back to drawing nowhere; a window nobody can
    // see is no preview. (Asking for such a driver by name is allowed.)
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // An empty SDL_VIDEODRIVER counts as not asking. Returning null here destroys the window
    // object, which quits SDL.
    if (driver && (!asked || !*asked) &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        *error = "no display to open a window on (set DISPLAY, or run under Xvfb)";
        return nullptr;
    }
    return window;
}

}  // namespace agsfx
