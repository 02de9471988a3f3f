/*
 * Turns the host's callbacks into lines of text, in the order they arrive. Everything goes through
 * Line, which writes nothing without an open file, so calls after a failed open or after Close
 * have no effect. Errors are not checked line by line: the stream remembers them until Close asks.
 */
#include "agsfx/output/recorder.h"

#include <cerrno>
#include <cstring>

namespace agsfx {

using pgfx::host::ScriptType;
using pgfx::host::ScriptValue;

// Hex keeps spaces and line ends in the text from splitting the record: "a b" becomes s:612062,
// and an empty string just "s:". The bytes are taken as unsigned, since a negative one would index
// before kHex.
std::string HexString(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string text = "s:";
    for (unsigned char c : bytes) {
        text += kHex[c >> 4];
        text += kHex[c & 15];
    }
    return text;
}

namespace {

std::string Token(const ScriptValue& value) {
    char buffer[32];
    switch (value.type) {
        case ScriptType::Float:
            // The bits rather than a decimal, so that no rounding comes in.
            std::snprintf(buffer, sizeof buffer, "f:%08x", value.FloatBits());
            return buffer;
        case ScriptType::String: return HexString(value.text);
        default: return "i:" + std::to_string(value.integer);
    }
}

}  // namespace

Recorder::Recorder(const std::string& path, int width, int height) : path_(path) {
    // Binary: the same bytes, LF line ends, on every system.
    file_ = std::fopen(path.c_str(), "wb");
    // file_ stays null, which is what ok() reports.
    if (!file_) {
        error_ = "cannot write the recording " + path + ": " + std::strerror(errno);
        return;
    }
    Line("PGFXREC 2");
    Line("backbuffer " + std::to_string(width) + " " + std::to_string(height));
}

// A run that returns early (a failure) still leaves a whole recording of
// what happened; only a process that dies leaves one without its end line.
Recorder::~Recorder() {
    // After an explicit Close the pointer is null, so no second end line is written.
    if (file_) Close();
}

void Recorder::Line(const std::string& text) {
    if (!file_) return;
    std::fputs(text.c_str(), file_);
    std::fputc('\n', file_);
}

bool Recorder::Close() {
    if (!file_) return false;
    Line("end");
    // Asked before fclose, after which the stream may not be touched.
    bool good = !std::ferror(file_);
    // fclose stands first so that it runs even after an earlier error; it also flushes, so a full
    // disk may show only here.
    good = std::fclose(file_) == 0 && good;
    file_ = nullptr;
    if (!good) error_ = "cannot write the recording " + path_;
    return good;
}

// The mode is written as it is, so it must hold no space or line end; the same goes for the names
// in Driver and Engine.
void Recorder::Render(const char* mode, int nativeWidth, int nativeHeight) {
    Line(std::string("render ") + mode + " " + std::to_string(nativeWidth) + " " + std::to_string(nativeHeight));
}

void Recorder::Driver(const char* name) { Line(std::string("driver ") + name); }
void Recorder::Engine(const char* generation, const char* filter) {
    Line(std::string("engine ") + generation + " " + filter);
}

void Recorder::Capture(int frame) { Line("capture " + std::to_string(frame)); }
void Recorder::OnStartup() { Line("startup"); }

void Recorder::OnFrameStart(int frame, std::uint32_t ticks, int viewportX, int viewportY) {
    Line("frame " + std::to_string(frame) + " " + std::to_string(ticks) + " " + std::to_string(viewportX) + " " +
         std::to_string(viewportY));
}

void Recorder::OnScriptCall(const pgfx::host::ScriptDeclaration& function, const std::vector<ScriptValue>& arguments,
                            const ScriptValue& result) {
    std::string text = "call " + function.name;
    for (const ScriptValue& argument : arguments) {
        text += ' ';
        text += Token(argument);
    }
    text += " = ";
    // Unlike the arguments, the result carries no type prefix, as in "call <name> i:3 = 0".
    if (result.type == ScriptType::Void) text += "void";
    else text += std::to_string(result.integer);
    Line(text);
}

void Recorder::OnBackground(const std::string& path) { Line("background " + HexString(path)); }
void Recorder::OnLayer(bool gui, const std::string& path, int x, int y) {
    Line(std::string(gui ? "gui " : "objects ") + HexString(path) + " " + std::to_string(x) + " " + std::to_string(y));
}

void Recorder::OnEnterRoom(int room) { Line("enterroom " + std::to_string(room)); }

void Recorder::OnEvent(int event, pgfx::host::EventData data) {
    Line("event " + std::to_string(event) + (data == pgfx::host::EventData::Device ? " device" : " 0"));
}

void Recorder::OnFrameView(const std::vector<pgfx::host::RoomViewport>& viewports, int shake, bool fadedOut,
                           bool roomShown) {
    // No view line means the default view, not the one of the frame before.
    if (viewports.empty() && shake == 0 && !fadedOut && roomShown) return;
    Line("view " + std::to_string(shake) + " " + (fadedOut ? "1" : "0") + " " + (roomShown ? "1" : "0"));
    for (const pgfx::host::RoomViewport& v : viewports) {
        // Exact: 17 significant digits read back as the same double.
        char numbers[160];
        // A double takes at most 24 characters in this format, so four with three spaces and the
        // final null need 100 of the 160.
        std::snprintf(numbers, sizeof numbers, "%.17g %.17g %.17g %.17g", v.cameraX, v.cameraY, v.zoom, v.rotation);
        Line("viewport " + std::to_string(v.rect.x) + " " + std::to_string(v.rect.y) + " " +
             std::to_string(v.rect.width) + " " + std::to_string(v.rect.height) + " " + numbers);
    }
}

void Recorder::OnBatch(int index) { Line("batch " + std::to_string(index)); }

void Recorder::OnResize(int width, int height) {
    Line("resize " + std::to_string(width) + " " + std::to_string(height));
}

// Only a record: the file stays open until Close or the destructor.
void Recorder::OnShutdown() { Line("shutdown"); }

}  // namespace agsfx
