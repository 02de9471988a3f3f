// Writes a run as text for the Windows replay host, one record per line:
//   PGFXREC 1
//   backbuffer <W> <H>
//   startup
//   frame <n> <ticks> <viewportX> <viewportY>
//   call <name> <arg>... = <result>   i:<decimal>  f:<8 hex digits>  s:<hex bytes>; result decimal or void
//   background s:<hex path>
//   enterroom <n>
//   event <number> <device|0>
//   capture <n>
//   shutdown
#pragma once

#include <cstdio>
#include <string>

#include "host_observer.h"

namespace agsfx {

class Recorder final : public pgfx::host::HostObserver {
public:
    // Opens the file; check ok() (and error()) before use.
    Recorder(const std::string& path, int width, int height);
    ~Recorder() override;

    bool ok() const { return file_ != nullptr; }
    const std::string& error() const { return error_; }
    // Frame n was written: the replay reads its back buffer back now.
    void Capture(int frame);
    // Flushes and closes; false if anything failed to be written.
    bool Close();

    void OnStartup() override;
    void OnFrameStart(int frame, std::uint32_t ticks, int viewportX, int viewportY) override;
    void OnScriptCall(const pgfx::host::ScriptDeclaration& function,
                      const std::vector<pgfx::host::ScriptValue>& arguments,
                      const pgfx::host::ScriptValue& result) override;
    void OnBackground(const std::string& path) override;
    void OnEnterRoom(int room) override;
    void OnEvent(int event, pgfx::host::EventData data) override;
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
