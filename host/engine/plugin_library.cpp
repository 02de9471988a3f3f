#include "engine/plugin_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/fail.h"
#include "base/paths.h"
#include "base/read_file.h"
#include "win32/host_services.h"

#ifndef PGFX_PLUGIN_FILE_NAME
#define PGFX_PLUGIN_FILE_NAME "libags_Pellborn_GFX.so"
#endif

namespace pgfx::host {

namespace {

std::string TemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return (tmp && *tmp) ? tmp : "/tmp";
}

// Copies the library to a fresh temporary file; returns its name.
bool CopyToTemporary(const std::string& path, std::string& copy, std::string* error) {
    std::string bytes, why;
    if (!ReadWholeFile(path, bytes, why)) return Fail(error, "cannot open plug-in " + path + ": " + why);

    std::string name = TemporaryFolder() + "/pgfx-plugin-XXXXXX.so";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    int fd = mkstemps(buffer.data(), 3);
    if (fd < 0) return Fail(error, "cannot create a temporary copy of " + path + ": " + std::strerror(errno));
    copy = buffer.data();
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            close(fd);
            unlink(copy.c_str());
            return Fail(error, "cannot write a temporary copy of " + path);
        }
        written += static_cast<size_t>(n);
    }
    close(fd);
    return true;
}

// dlerror names the temporary copy; the user knows the original.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

template <typename F>
bool Resolve(void* handle, const char* name, F& slot, const std::string& path, std::string* error) {
    void* address = dlsym(handle, name);
    if (!address) return Fail(error, "plug-in " + path + " lacks the export " + name);
    slot = reinterpret_cast<F>(address);
    return true;
}

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string* error) {
    std::string copy;
    if (!CopyToTemporary(path, copy, error)) return nullptr;
    void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::string reason = handle ? "" : Replace(dlerror(), copy, path);
    unlink(copy.c_str());  // stays mapped while loaded
    if (!handle) {
        Fail(error, "cannot load plug-in " + path + ": " + reason);
        return nullptr;
    }

    std::unique_ptr<PluginLibrary> library(new PluginLibrary());
    library->handle_ = handle;
    library->path_ = path;
    PluginExports& e = library->exports_;
    if (!Resolve(handle, "AGS_PluginV2", e.PluginV2, path, error) ||
        !Resolve(handle, "AGS_GetPluginName", e.GetPluginName, path, error) ||
        !Resolve(handle, "AGS_EditorStartup", e.EditorStartup, path, error) ||
        !Resolve(handle, "AGS_EditorShutdown", e.EditorShutdown, path, error) ||
        !Resolve(handle, "AGS_EditorProperties", e.EditorProperties, path, error) ||
        !Resolve(handle, "AGS_EditorSaveGame", e.EditorSaveGame, path, error) ||
        !Resolve(handle, "AGS_EditorLoadGame", e.EditorLoadGame, path, error) ||
        !Resolve(handle, "AGS_EngineStartup", e.EngineStartup, path, error) ||
        !Resolve(handle, "AGS_EngineShutdown", e.EngineShutdown, path, error) ||
        !Resolve(handle, "AGS_EngineOnEvent", e.EngineOnEvent, path, error))
        return nullptr;
    // The plug-in library carries its own clock and message box, as engines
    // offer neither; it is handed the host's, which the session drives.
    if (auto use = reinterpret_cast<PgfxUseHostServicesFunction>(dlsym(handle, kUseHostServicesExport))) {
        static const PgfxHostServices services{sizeof(PgfxHostServices), &::GetTickCount, &::MessageBoxA};
        use(&services);
    }
    return library;
}

// The plug-in releases nothing at shutdown, by design: a copy stays loaded
// unless it gave everything back first, as unloading it would cut what it
// still holds loose (and leak checkers would rightly say so).
PluginLibrary::~PluginLibrary() {
    if (unloadable_ || !started_) dlclose(handle_);
}

void PluginLibrary::ReleaseForUnload() {
    auto release = reinterpret_cast<void (*)()>(dlsym(handle_, "PGFX_ReleaseForUnload"));
    if (!release) return;
    release();
    unloadable_ = true;
}

void* PluginLibrary::Symbol(const char* name) const { return dlsym(handle_, name); }

// Every load is a fresh copy already; a started one holds what the engine's
// calls made.
void PluginLibrary::MarkStarted() { started_ = true; }

std::string DefaultPluginPath() {
    std::vector<char> buffer(4096);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return PGFX_PLUGIN_FILE_NAME;
    std::string exe(buffer.data(), static_cast<size_t>(n));
    return JoinPath(FolderOf(exe), PGFX_PLUGIN_FILE_NAME);
}

}  // namespace pgfx::host

namespace pgfx::host {

// The platform library's stand-ins are the host's GetTickCount and
// MessageBoxA on these systems, which every plug-in library loaded is
// handed (Load).
void SetPluginTickCount(std::uint32_t ticks) { pgfx::win32::SetTickCount(ticks); }

int ShownMessageBoxCount() { return pgfx::win32::MessageBoxCount(); }

ShownMessageBox ShownMessageBoxAt(int index) {
    pgfx::win32::MessageBoxRecord box = pgfx::win32::GetMessageBox(index);
    return {box.caption ? box.caption : "", box.text ? box.text : ""};
}

}  // namespace pgfx::host
