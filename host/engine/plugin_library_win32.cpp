// Loading the plug-in DLL on Windows, as the engine does: LoadLibrary, then
// the entry points by name. The host stands in for the system where the
// plug-in asks it for time or shows a message box: its GetTickCount and
// MessageBoxA imports are pointed at the host's, so that frames depend on
// the frame number alone and the about box can be read without a window.
#include <windows.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/fail.h"
#include "base/paths.h"
#include "engine/import_patch_win32.h"
#include "engine/plugin_library.h"

#ifndef PGFX_PLUGIN_FILE_NAME
#define PGFX_PLUGIN_FILE_NAME "ags_Pellborn_GFX.dll"
#endif

namespace pgfx::host {

namespace {

namespace fs = std::filesystem;

std::atomic<std::uint32_t> gTicks{0};

DWORD WINAPI HostTickCount() { return gTicks.load(std::memory_order_relaxed); }

std::mutex gBoxesLock;
std::vector<ShownMessageBox> gBoxes;

int WINAPI HostMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT) {
    std::lock_guard<std::mutex> hold(gBoxesLock);
    gBoxes.push_back({caption ? caption : "", text ? text : ""});
    return IDOK;
}

std::string SystemMessage(DWORD code) {
    char* text = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length && text ? std::string(text, length) : std::string();
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

// The files this process has loaded and whether the engine started them.
std::mutex gLoadedLock;
std::map<std::string, bool> gStarted;
int gCopies = 0;

std::string Key(const std::string& path) {
    std::string key = CanonicalPath(path);
    for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c == '/' ? '\\' : c);
    return key;
}

// Copies left behind by agsfx processes that have ended.
void RemoveStaleCopies(const fs::path& temporary) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(temporary, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("agsfx-plugin-", 0) != 0) continue;
        const DWORD pid = static_cast<DWORD>(std::strtoul(name.c_str() + 13, nullptr, 10));
        if (pid == GetCurrentProcessId()) continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        DWORD code = 0;
        const bool running = process && GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
        if (process) CloseHandle(process);
        if (!running) fs::remove_all(entry.path(), error);
    }
}

// A copy of the DLL under its own name in a fresh folder of the temporary
// folder, for a load that must start from fresh plug-in state.
bool CopyForFreshLoad(const std::string& path, std::string& copy, std::string* error) {
    std::error_code why;
    const fs::path temporary = fs::temp_directory_path(why);
    if (why) return Fail(error, "cannot find the temporary folder for a fresh copy of " + path + ": " + why.message());
    if (gCopies == 0) RemoveStaleCopies(temporary);
    const fs::path folder = temporary / ("agsfx-plugin-" + std::to_string(GetCurrentProcessId())) /
                            std::to_string(++gCopies);
    fs::create_directories(folder, why);
    const fs::path target = folder / fs::path(path).filename();
    if (!why) fs::copy_file(path, target, fs::copy_options::overwrite_existing, why);
    if (why) return Fail(error, "cannot make a fresh copy of plug-in " + path + " in " + folder.string() + ": " + why.message());
    copy = target.string();
    return true;
}

template <typename F>
bool Resolve(HMODULE module, const char* name, F& slot, const std::string& path, std::string* error) {
    FARPROC address = GetProcAddress(module, name);
    if (!address) return Fail(error, "plug-in " + path + " lacks the export " + name);
    slot = reinterpret_cast<F>(reinterpret_cast<void*>(address));
    return true;
}

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string* error) {
    // The same words as on the other systems for a file that is not there.
    struct stat info {};
    const bool found = stat(path.c_str(), &info) == 0;
    const std::string missing = found ? "" : std::strerror(errno);
    if (!found || (info.st_mode & S_IFMT) != S_IFREG) {
        Fail(error, "cannot open plug-in " + path + ": " +
                        (!found ? missing : (info.st_mode & S_IFMT) == S_IFDIR ? "is a directory" : "is not a regular file"));
        return nullptr;
    }
    const std::string key = Key(path);
    std::string file = path;
    {
        std::lock_guard<std::mutex> hold(gLoadedLock);
        auto known = gStarted.find(key);
        if (known != gStarted.end() && known->second && !CopyForFreshLoad(path, file, error)) return nullptr;
        if (known == gStarted.end()) gStarted[key] = false;
    }
    // No "cannot find" dialog box from the system for a missing dependency.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryExA(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD code = module ? 0 : GetLastError();
    SetErrorMode(previousMode);
    if (!module) {
        Fail(error, "cannot load plug-in " + path + ": " + SystemMessage(code));
        return nullptr;
    }
    PatchImport(module, "kernel32.dll", "GetTickCount", reinterpret_cast<void*>(&HostTickCount));
    PatchImport(module, "user32.dll", "MessageBoxA", reinterpret_cast<void*>(&HostMessageBox));

    std::unique_ptr<PluginLibrary> library(new PluginLibrary());
    library->handle_ = module;
    library->path_ = path;
    PluginExports& e = library->exports_;
    if (!Resolve(module, "AGS_PluginV2", e.PluginV2, path, error) ||
        !Resolve(module, "AGS_GetPluginName", e.GetPluginName, path, error) ||
        !Resolve(module, "AGS_EditorStartup", e.EditorStartup, path, error) ||
        !Resolve(module, "AGS_EditorShutdown", e.EditorShutdown, path, error) ||
        !Resolve(module, "AGS_EditorProperties", e.EditorProperties, path, error) ||
        !Resolve(module, "AGS_EditorSaveGame", e.EditorSaveGame, path, error) ||
        !Resolve(module, "AGS_EditorLoadGame", e.EditorLoadGame, path, error) ||
        !Resolve(module, "AGS_EngineStartup", e.EngineStartup, path, error) ||
        !Resolve(module, "AGS_EngineShutdown", e.EngineShutdown, path, error) ||
        !Resolve(module, "AGS_EngineOnEvent", e.EngineOnEvent, path, error))
        return nullptr;
    return library;
}

// Never unloaded: the plug-in frees nothing at shutdown, and the DLL has no
// entry point to ask it to (it keeps exactly the ten AGS_* exports).
PluginLibrary::~PluginLibrary() = default;

void PluginLibrary::ReleaseForUnload() {}

void* PluginLibrary::Symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void PluginLibrary::MarkStarted() {
    std::lock_guard<std::mutex> hold(gLoadedLock);
    gStarted[Key(path_)] = true;
}

std::string DefaultPluginPath() {
    std::vector<char> buffer(32768);
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size()) return PGFX_PLUGIN_FILE_NAME;
    std::string exe(buffer.data(), n);
    return JoinPath(FolderOf(exe), PGFX_PLUGIN_FILE_NAME);
}

void SetPluginTickCount(std::uint32_t ticks) { gTicks.store(ticks, std::memory_order_relaxed); }

int ShownMessageBoxCount() {
    std::lock_guard<std::mutex> hold(gBoxesLock);
    return static_cast<int>(gBoxes.size());
}

ShownMessageBox ShownMessageBoxAt(int index) {
    std::lock_guard<std::mutex> hold(gBoxesLock);
    return index >= 0 && index < static_cast<int>(gBoxes.size()) ? gBoxes[static_cast<size_t>(index)] : ShownMessageBox{};
}

}  // namespace pgfx::host
