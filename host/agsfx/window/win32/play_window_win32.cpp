// The window of agsfx play on Windows: a Win32 window that shows each
// frame's read-back pixels through GDI, every back-buffer pixel a K x K
// square of exactly its colour (StretchDIBits without smoothing). The scene
// and its Direct3D 9 device live in a process of their own, a new one for
// each start of the scene, and hand the window their frames; the window
// stays, where it is and as big as it is, across the starts.
#include <windows.h>

#include <algorithm>

#include "agsfx/cli/options.h"
#include "agsfx/window/play_scene.h"
#include "agsfx/window/play_window.h"

namespace agsfx {

namespace {

constexpr wchar_t kClassName[] = L"agsfx play";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

std::wstring Wide(const std::string& text) {
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(length, 0)), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

class Win32Window final : public PlayWindow {
public:
    ~Win32Window() override {
        if (window_) DestroyWindow(window_);
    }

    bool Make(std::string* error) {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW type = {};
        type.cbSize = sizeof type;
        type.lpfnWndProc = &Win32Window::Procedure;
        type.hInstance = instance;
        type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        type.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        type.lpszClassName = kClassName;
        if (!RegisterClassExW(&type) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            *error = "cannot open a window: RegisterClassEx failed with error " + std::to_string(GetLastError());
            return false;
        }
        window_ = CreateWindowExW(0, kClassName, L"agsfx play", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480,
                                  nullptr, nullptr, instance, this);
        if (!window_) {
            *error = "cannot open a window: CreateWindowEx failed with error " + std::to_string(GetLastError());
            return false;
        }
        return true;
    }

    bool Open(int width, int height, int zoom, std::string* error) override {
        int room = 0, roomHeight = 0;
        Room(room, roomHeight);
        zoom_ = FittingZoom(std::clamp(zoom, 1, kMaxZoom), width, height, room, roomHeight);
        if (!Resize(width, height, error)) return false;
        ShowWindow(window_, SW_SHOWNORMAL);
        UpdateWindow(window_);
        SetForegroundWindow(window_);
        return true;
    }

    bool Resize(int width, int height, std::string*) override {
        if (width == width_ && height == height_ && !pixels_.empty()) return true;
        width_ = width;
        height_ = height;
        pixels_.assign(static_cast<size_t>(width) * height, 0xFF000000u);
        int room = 0, roomHeight = 0;
        Room(room, roomHeight);
        zoom_ = FittingZoom(zoom_, width_, height_, room, roomHeight);
        Fit();
        return true;
    }

    // The work area of the monitor the window is on (the taskbar left
    // out), less the caption and borders the window adds.
    void Room(int& width, int& height) const override {
        width = height = 0;
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        if (!GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
        RECT frame = {0, 0, 0, 0};
        AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
        width = (monitor.rcWork.right - monitor.rcWork.left) - (frame.right - frame.left);
        height = (monitor.rcWork.bottom - monitor.rcWork.top) - (frame.bottom - frame.top);
    }

    void SetZoom(int zoom) override {
        int room = 0, roomHeight = 0;
        Room(room, roomHeight);
        zoom = FittingZoom(std::clamp(zoom, 1, kMaxZoom), width_, height_, room, roomHeight);
        if (zoom == zoom_) return;
        zoom_ = zoom;
        Fit();
    }
    int zoom() const override { return zoom_; }

    void Show(LiveScene& live) override {
        if (live.pixels().size() != pixels_.size()) return;
        pixels_ = live.pixels();
        HDC dc = GetDC(window_);
        if (!dc) return;
        Paint(dc);
        ReleaseDC(window_, dc);
    }

    void SetTitle(const std::string& title) override {
        if (title == title_) return;
        title_ = title;
        SetWindowTextW(window_, Wide(title).c_str());
    }

    const std::vector<std::uint32_t>& pixels() const override { return pixels_; }
    int width() const override { return width_; }
    int height() const override { return height_; }

    bool Wait(int milliseconds, std::vector<PlayInput>& input) override {
        if (milliseconds > 0 && queued_.empty())
            MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(milliseconds), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) Add(PlayInput::Quit);
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (queued_.empty()) return false;
        input.insert(input.end(), queued_.begin(), queued_.end());
        queued_.clear();
        return true;
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self) return self->Handle(window, message, wParam, lParam);
        return DefWindowProcW(window, message, wParam, lParam);
    }

    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_CLOSE: Add(PlayInput::Quit); return 0;
            case WM_PAINT: {
                PAINTSTRUCT paint;
                HDC dc = BeginPaint(window, &paint);
                Paint(dc);
                EndPaint(window, &paint);
                return 0;
            }
            case WM_KEYDOWN:
                switch (wParam) {
                    case VK_ESCAPE: Add(PlayInput::Quit); break;
                    case VK_SPACE: Add(PlayInput::Pause); break;
                    case VK_RIGHT: Add(PlayInput::Step); break;
                    case 'R': Add(PlayInput::Restart); break;
                    case 'S': Add(PlayInput::Save); break;
                    // + is the = key's shifted sign, as on Linux either counts.
                    case VK_OEM_PLUS:
                    case VK_ADD: Add(PlayInput::ZoomIn); break;
                    case VK_OEM_MINUS:
                    case VK_SUBTRACT: Add(PlayInput::ZoomOut); break;
                    default: break;
                }
                return 0;
            default: return DefWindowProcW(window, message, wParam, lParam);
        }
    }

    // Messages also arrive outside Wait (a close while the scene is being
    // made), so what they ask is kept until Wait hands it on.
    void Add(PlayInput input) { queued_.push_back(input); }

    // The window's client area: the back buffer at the zoom, at its top-left
    // corner. A window with a caption is no narrower than the caption needs;
    // the rest of a small picture's window is left black (the class's
    // background, erased before each paint).
    void Fit() {
        RECT frame = {0, 0, width_ * zoom_, height_ * zoom_};
        AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
        SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(window_, nullptr, TRUE);
    }

    // The read-back pixels, each a K x K square, without smoothing.
    void Paint(HDC dc) {
        if (pixels_.empty()) return;
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width_;
        info.bmiHeader.biHeight = -height_;  // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, 0, 0, width_ * zoom_, height_ * zoom_, 0, 0, width_, height_, pixels_.data(), &info,
                      DIB_RGB_COLORS, SRCCOPY);
    }

    HWND window_ = nullptr;
    int width_ = 0, height_ = 0, zoom_ = 1;
    std::vector<std::uint32_t> pixels_;
    std::string title_;
    std::vector<PlayInput> queued_;
};

}  // namespace

std::unique_ptr<PlayWindow> PlayWindow::Create(std::string* error) {
    // One back-buffer pixel to one screen pixel: no scaling of the window by
    // the system on a high-resolution screen.
    SetProcessDPIAware();
    auto window = std::make_unique<Win32Window>();
    if (!window->Make(error)) return nullptr;
    return window;
}

}  // namespace agsfx
