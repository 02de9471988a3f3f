// The scene's own process on Windows: two anonymous pipes (the parent's
// commands, the scene's messages, each message its kind, its length and its
// bytes), three events (stop the code at its next Busy; the watchdog's stop;
// the deadline), a file mapping for play's frames, and a job that ends the
// process with the parent.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "agsfx/os/scene_process.h"
#include "base/fail.h"

namespace agsfx {

namespace {

using pgfx::host::Fail;

constexpr wchar_t kVariable[] = L"AGSFX_SCENE_PROCESS";
// More than any path or error message; a longer one means the stream is broken.
constexpr std::uint32_t kMaxMessageBytes = 1u << 24;
// How long a scene's process whose commands have ended has to end by itself.
constexpr DWORD kEndMilliseconds = 5000;

// The folder this program started in, before a command entered the scene's:
// the scene's process starts there, so that the command line it shares with
// the parent names the same files.
const std::wstring gStartFolder = [] {
    std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return folder;
}();

std::string SystemError(const char* what) {
    return std::string(what) + " failed with error " + std::to_string(GetLastError());
}

void Close(void*& handle) {
    if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(static_cast<HANDLE>(handle));
    handle = nullptr;
}

bool WriteAll(HANDLE pipe, const char* data, size_t size) {
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        if (!WriteFile(pipe, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

bool ReadAll(HANDLE pipe, char* data, size_t size) {
    while (size > 0) {
        DWORD read = 0;
        if (!ReadFile(pipe, data, static_cast<DWORD>(size), &read, nullptr) || read == 0) return false;
        data += read;
        size -= read;
    }
    return true;
}

struct Header {
    std::uint32_t kind = 0;
    std::uint32_t bytes = 0;
};

bool WriteMessage(HANDLE pipe, SceneSays kind, const std::string& data) {
    if (data.size() > kMaxMessageBytes) return false;
    // One write for the whole message, so that the reader never waits between its parts.
    std::string message = Bytes(Header{static_cast<std::uint32_t>(kind), static_cast<std::uint32_t>(data.size())});
    message += data;
    return WriteAll(pipe, message.data(), message.size());
}

bool ReadMessage(HANDLE pipe, SceneMessage& message) {
    Header header;
    if (!ReadAll(pipe, reinterpret_cast<char*>(&header), sizeof header) || header.bytes > kMaxMessageBytes) return false;
    message.kind = static_cast<SceneSays>(header.kind);
    message.data.assign(header.bytes, '\0');
    return ReadAll(pipe, message.data.data(), header.bytes);
}

// The handle of a mapping, in the scene's process, and how many bytes it has.
struct FramesNote {
    std::uint64_t mapping = 0;
    std::uint64_t bytes = 0;
};

// The job every scene's process belongs to: closed when this process ends,
// which ends them too. None where the system refuses one (a process already
// in a job that allows no other, before Windows 8): a scene's process then
// still ends when its commands do.
HANDLE Job() {
    static const HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (made && !SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(made);
            made = nullptr;
        }
        return made;
    }();
    return job;
}

// In the scene's process the console's Ctrl-C and Ctrl-Break count for
// nothing: the parent has them too and hands them on. Its closing keeps the
// process until the parent, told as well, has had it stop.
BOOL WINAPI IgnoreConsoleStops(DWORD type) {
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) return TRUE;
    if (type == CTRL_CLOSE_EVENT) Sleep(INFINITE);
    return FALSE;
}

// A crash of the scene's process (the plug-in's, say) ends it at once with
// the exception's code, which the parent reports: no dialog box, and no
// debugger of the system's (Wine starts one) holding it.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* crash) {
    TerminateProcess(GetCurrentProcess(), crash->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

ParentLink* gLink = nullptr;

}  // namespace

// What the scene's process said, read on a thread of its own: anonymous
// pipes cannot be waited on.
struct SceneProcess::Reader {
    HANDLE pipe = nullptr;
    HANDLE arrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::mutex lock;
    std::deque<SceneMessage> messages;
    bool done = false;
    std::thread thread;

    explicit Reader(HANDLE from) : pipe(from) {
        thread = std::thread([this] {
            for (;;) {
                SceneMessage message;
                const bool read = ReadMessage(pipe, message);
                {
                    std::lock_guard<std::mutex> hold(lock);
                    if (read) messages.push_back(std::move(message));
                    else done = true;
                }
                SetEvent(arrived);
                if (!read) return;
            }
        });
    }
    ~Reader() {
        if (thread.joinable()) thread.join();
        CloseHandle(pipe);
        if (arrived) CloseHandle(arrived);
    }
};

std::unique_ptr<SceneProcess> SceneProcess::Start(std::string* error) {
    std::unique_ptr<SceneProcess> scene(new SceneProcess());
    // The scene's ends are inherited; the parent's are not, nor is anything
    // of this start once its process has its copies.
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE commandsRead = nullptr, commandsWrite = nullptr, messagesRead = nullptr, messagesWrite = nullptr;
    if (!CreatePipe(&commandsRead, &commandsWrite, &inherited, 0)) {
        Fail(error, "cannot start the scene's process: " + SystemError("CreatePipe"));
        return nullptr;
    }
    scene->commands_ = commandsWrite;
    if (!CreatePipe(&messagesRead, &messagesWrite, &inherited, 1 << 16)) {
        CloseHandle(commandsRead);
        Fail(error, "cannot start the scene's process: " + SystemError("CreatePipe"));
        return nullptr;
    }
    scene->reader_ = std::make_unique<Reader>(messagesRead);
    SetHandleInformation(commandsWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(messagesRead, HANDLE_FLAG_INHERIT, 0);
    scene->codeStop_ = CreateEventW(&inherited, FALSE, FALSE, nullptr);
    scene->stop_ = CreateEventW(&inherited, FALSE, FALSE, nullptr);
    scene->timeout_ = CreateEventW(&inherited, FALSE, FALSE, nullptr);
    if (!scene->codeStop_ || !scene->stop_ || !scene->timeout_) {
        CloseHandle(commandsRead);
        CloseHandle(messagesWrite);
        Fail(error, "cannot start the scene's process: " + SystemError("CreateEvent"));
        return nullptr;
    }

    std::vector<wchar_t> program(32768);
    const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    std::wstring commandLine = GetCommandLineW();
    // The handles' values, which the scene's process inherits as they are.
    std::wstring handles;
    for (void* handle : {static_cast<void*>(commandsRead), static_cast<void*>(messagesWrite), scene->codeStop_,
                         scene->stop_, scene->timeout_})
        handles += (handles.empty() ? L"" : L" ") + std::to_wstring(reinterpret_cast<uintptr_t>(handle));
    // Set only while the process is made, which copies this environment.
    SetEnvironmentVariableW(kVariable, handles.c_str());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION made = {};
    // Suspended until it is in the job, so that it never runs outside it.
    const bool started = length > 0 && length < program.size() &&
                         CreateProcessW(program.data(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                        nullptr, gStartFolder.c_str(), &startup, &made);
    const std::string why = started ? "" : SystemError("CreateProcess");
    SetEnvironmentVariableW(kVariable, nullptr);
    CloseHandle(commandsRead);
    CloseHandle(messagesWrite);
    for (void* event : {scene->codeStop_, scene->stop_, scene->timeout_})
        SetHandleInformation(static_cast<HANDLE>(event), HANDLE_FLAG_INHERIT, 0);
    if (!started) {
        Fail(error, "cannot start the scene's process: " + why);
        return nullptr;
    }
    scene->process_ = made.hProcess;
    if (HANDLE job = Job()) AssignProcessToJobObject(job, made.hProcess);
    ResumeThread(made.hThread);
    CloseHandle(made.hThread);
    return scene;
}

SceneProcess::~SceneProcess() {
    Close(commands_);
    if (process_ && WaitForSingleObject(static_cast<HANDLE>(process_), kEndMilliseconds) == WAIT_TIMEOUT) {
        TerminateProcess(static_cast<HANDLE>(process_), 1);
        WaitForSingleObject(static_cast<HANDLE>(process_), INFINITE);
    }
    // Its end of the messages closed with it: the reader has stopped.
    reader_.reset();
    if (view_) UnmapViewOfFile(view_);
    for (void** handle : {&mapping_, &codeStop_, &stop_, &timeout_, &process_}) Close(*handle);
}

bool SceneProcess::Send(SceneSays kind, const std::string& data) {
    return commands_ && WriteMessage(static_cast<HANDLE>(commands_), kind, data);
}

SceneProcess::Next SceneProcess::Receive(int milliseconds, SceneMessage& message) {
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(reader_->lock);
            if (!reader_->messages.empty()) {
                message = std::move(reader_->messages.front());
                reader_->messages.pop_front();
                return Next::Message;
            }
            if (reader_->done) break;
        }
        if (WaitForSingleObject(reader_->arrived, milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds)) ==
            WAIT_TIMEOUT)
            return Next::Quiet;
    }
    // Its end of the messages closes as it ends.
    WaitForSingleObject(static_cast<HANDLE>(process_), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(static_cast<HANDLE>(process_), &code);
    exitCode_ = code;
    return Next::Ended;
}

std::string SceneProcess::UnexpectedEnd() const {
    char code[32];
    std::snprintf(code, sizeof code, exitCode_ > 0xFFFF ? "0x%08lX" : "%lu", exitCode_);
    return std::string("the scene's process ended unexpectedly, with exit code ") + code;
}

void SceneProcess::StopCode() { SetEvent(static_cast<HANDLE>(codeStop_)); }

void SceneProcess::HandStop(bool byTimeout) { SetEvent(static_cast<HANDLE>(byTimeout ? timeout_ : stop_)); }

bool SceneProcess::ShareFrames(size_t bytes, std::string* error) {
    const unsigned long long size = bytes > 0 ? bytes : 1;
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                        static_cast<DWORD>(size & 0xFFFFFFFFu), nullptr);
    if (!mapping) return Fail(error, "cannot share the frames with the scene's process: " + SystemError("CreateFileMapping"));
    mapping_ = mapping;
    view_ = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
    HANDLE theirs = nullptr;
    if (!view_ || !DuplicateHandle(GetCurrentProcess(), mapping, static_cast<HANDLE>(process_), &theirs, 0, FALSE,
                                   DUPLICATE_SAME_ACCESS))
        return Fail(error, "cannot share the frames with the scene's process: " +
                               SystemError(view_ ? "DuplicateHandle" : "MapViewOfFile"));
    FramesNote note;
    note.mapping = static_cast<std::uint64_t>(reinterpret_cast<uintptr_t>(theirs));
    note.bytes = size;
    if (!Send(SceneSays::Frames, Bytes(note)))
        return Fail(error, "cannot share the frames with the scene's process: it has ended");
    return true;
}

bool ParentLink::Connect(std::string* error) {
    std::vector<wchar_t> value(256);
    const DWORD length = GetEnvironmentVariableW(kVariable, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return true;
    unsigned long long handles[5] = {};
    bool read = length < value.size();
    const wchar_t* at = value.data();
    for (unsigned long long& handle : handles) {
        wchar_t* end = nullptr;
        handle = std::wcstoull(at, &end, 10);
        read = read && end != at;
        at = end;
    }
    read = read && *at == L'\0';
    auto handle = [&](int i) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handles[i])); };
    DWORD flags = 0;
    bool valid = read && GetFileType(handle(0)) == FILE_TYPE_PIPE && GetFileType(handle(1)) == FILE_TYPE_PIPE;
    for (int i = 2; valid && i < 5; ++i) valid = GetHandleInformation(handle(i), &flags) != 0;
    if (!valid)
        return Fail(error, "AGSFX_SCENE_PROCESS is agsfx's own, set for the process it starts for each start of a "
                           "scene, and names nothing here: unset it");
    static ParentLink link;
    link.commands_ = handle(0);
    link.messages_ = handle(1);
    link.codeStop_ = handle(2);
    link.stop_ = handle(3);
    link.timeout_ = handle(4);
    gLink = &link;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(&EndOnCrash);
    SetConsoleCtrlHandler(&IgnoreConsoleStops, TRUE);
    return true;
}

ParentLink* ParentLink::Get() { return gLink; }

bool ParentLink::Send(SceneSays kind, const std::string& data) {
    return WriteMessage(static_cast<HANDLE>(messages_), kind, data);
}

bool ParentLink::Receive(SceneMessage& message) { return ReadMessage(static_cast<HANDLE>(commands_), message); }

bool ParentLink::TakeCodeStop() { return WaitForSingleObject(static_cast<HANDLE>(codeStop_), 0) == WAIT_OBJECT_0; }

void* ParentLink::MapFrames(const SceneMessage& frames) {
    FramesNote note;
    if (!FromBytes(frames.data, note)) return nullptr;
    if (view_) UnmapViewOfFile(view_);
    view_ = MapViewOfFile(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(note.mapping)), FILE_MAP_WRITE, 0, 0,
                          static_cast<SIZE_T>(note.bytes));
    return view_;
}

}  // namespace agsfx
