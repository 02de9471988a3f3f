// Writes a run as text for the Windows replay host, one record per line:
//   PGFXREC 2
//   backbuffer <W> <H>
//   render <backbuffer|native|screen> <nativeW> <nativeH>   when the game's native size is known
//   engine <3.3|3.4|3.6|4.0> <nearest|linear>               when not 3.6 with nearest
//   startup
//   resize <W> <H>                     the device reset with a back buffer of W x H, before a frame
//   frame <n> <ticks> <viewportX> <viewportY>
//   view <shake> <fadedOut 0|1> <roomShown 0|1>     after frame, when any of them or the viewports
//                                      are not the default (0, 0, 1, none)
//   viewport <x> <y> <w> <h> <cameraX> <cameraY> <zoom> <rotation>   each room viewport, after view
//   batch <k>                          the engine begins room viewport k's batch (-1: the UI's)
//   call <name> <arg>... = <result>   i:<decimal>  f:<8 hex digits>  s:<hex bytes>; result decimal or void
//   background s:<hex path>
//   objects s:<hex path> <x> <y>       the objects layer, drawn after the pre-screen draw
//   gui s:<hex path> <x> <y>           the GUI layer, drawn after the pre-GUI draw
//   enterroom <n>
//   event <number> <device|0>
//   capture <n>
//   shutdown
//   end                                the last line, written by Close: the recording is whole
#pragma once

#include <cstdio>
#include <string>

#include "session/host_observer.h"

namespace agsfx {

class Recorder final : public pgfx::host::HostObserver {
public:
    // Opens the file; check ok() (and error()) before use.
    Recorder(const std::string& path, int width, int height);
    ~Recorder() override;

    bool ok() const { return file_ != nullptr; }
    const std::string& error() const { return error_; }
    // How the engine renders and the game's native size; call right after
    // opening, before anything else is recorded.
    void Render(const char* mode, int nativeWidth, int nativeHeight);
    // The engine's driver, when not Direct3D 9: \"driver ogl\", \"driver software\".
    void Driver(const char* name);
    // The engine generation and the player's filter; right after Render.
    void Engine(const char* generation, const char* filter);
    // Frame n was written: the replay reads its back buffer back now.
    void Capture(int frame);
    // Writes the end line, flushes and closes; false if anything failed to
    // be written. A recording that is never closed has no end line, and
    // the replay refuses it.
    bool Close();

    void OnStartup() override;
    void OnFrameStart(int frame, std::uint32_t ticks, int viewportX, int viewportY) override;
    void OnScriptCall(const pgfx::host::ScriptDeclaration& function,
                      const std::vector<pgfx::host::ScriptValue>& arguments,
                      const pgfx::host::ScriptValue& result) override;
    void OnBackground(const std::string& path) override;
    void OnLayer(bool gui, const std::string& path, int x, int y) override;
    void OnEnterRoom(int room) override;
    void OnEvent(int event, pgfx::host::EventData data) override;
    void OnFrameView(const std::vector<pgfx::host::RoomViewport>& viewports, int shake, bool fadedOut,
                     bool roomShown) override;
    void OnBatch(int index) override;
    void OnResize(int width, int height) override;
    void OnShutdown() override;

private:
    void Line(const std::string& text);
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string error_;
};

// "s:" followed by the bytes in lower-case hex.
std::string HexString(const std::string& bytes);

}  // namespace agsfx
