#include "scene/scene_script.h"

#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "base/paths.h"
#include "base/read_file.h"
#include "d3dx/windows_path.h"
#include "textures/builtin_textures.h"

namespace pgfx::host {

// Lua raises errors with longjmp, which must not cross a live C++ object.
// Every binding is therefore a Body that reports failure by returning -1
// with a message; Guarded raises the error once the Body's objects are gone.
namespace {

using Body = int (*)(lua_State*, SceneScript&, std::string&);

SceneScript& SelfOf(lua_State* L) {
    return *static_cast<SceneScript*>(lua_touserdata(L, lua_upvalueindex(1)));
}

template <Body body>
int Guarded(lua_State* L) {
    int results;
    {
        std::string error;
        results = body(L, SelfOf(L), error);
        if (results < 0) {
            luaL_where(L, 1);
            lua_pushlstring(L, error.data(), error.size());
            lua_concat(L, 2);
        }
    }
    if (results < 0) return lua_error(L);
    return results;
}

const char* LuaTypeName(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TNUMBER) return lua_isinteger(L, index) ? "an integer" : "a number";
    return luaL_typename(L, index);
}

// A whole number that fits 32 bits, signed or unsigned (so that hexadecimal
// words such as 0xFF000000 can be written); kept as its low 32 bits.
bool ToInt32(lua_State* L, int index, std::int32_t& out) {
    if (lua_type(L, index) != LUA_TNUMBER) return false;
    int exact = 0;
    lua_Integer value = lua_tointegerx(L, index, &exact);
    if (!exact || value < INT32_MIN || value > static_cast<lua_Integer>(UINT32_MAX)) return false;
    out = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return true;
}

bool ToArgument(lua_State* L, int index, const ScriptParameter& parameter, ScriptValue& out) {
    switch (parameter.type) {
        case ScriptType::Int: {
            std::int32_t value;
            if (!ToInt32(L, index, value)) return false;
            out = ScriptValue::Int(value);
            return true;
        }
        case ScriptType::Float:
            if (lua_type(L, index) != LUA_TNUMBER) return false;
            out = ScriptValue::Float(static_cast<float>(lua_tonumber(L, index)));
            return true;
        case ScriptType::Bool:
            if (lua_type(L, index) != LUA_TBOOLEAN) return false;
            out = ScriptValue::Bool(lua_toboolean(L, index) != 0);
            return true;
        case ScriptType::String: {
            if (lua_type(L, index) != LUA_TSTRING) return false;
            size_t length = 0;
            const char* text = lua_tolstring(L, index, &length);
            out = ScriptValue::String(std::string(text, length));
            return std::memchr(text, '\0', length) == nullptr;
        }
        case ScriptType::Void: return false;
    }
    return false;
}

// A Lua string as a file name or an engine String: both end at their first
// NUL byte, so a string with one inside would name only its start. False,
// with a message saying where the NUL is, for such a string.
bool WithoutNul(lua_State* L, int index, const std::string& what, std::string& out, std::string& error) {
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    const void* nul = std::memchr(text, '\0', length);
    if (nul) {
        error = what + " has a NUL byte in it (byte " +
                std::to_string(static_cast<const char*>(nul) - text + 1) + " of " + std::to_string(length) +
                "), where a name ends";
        return false;
    }
    out.assign(text, length);
    return true;
}

const char* Expected(ScriptType type) {
    switch (type) {
        case ScriptType::Int: return "an int (a whole number)";
        case ScriptType::Float: return "a float (a number)";
        case ScriptType::Bool: return "a bool (true or false)";
        case ScriptType::String: return "a String (a Lua string)";
        case ScriptType::Void: return "nothing";
    }
    return "?";
}

// The scene line that made the current call: the nearest Lua function up
// the stack (a call through pcall has a C function in between).
CallSite CallerSite(lua_State* L) {
    lua_Debug info;
    for (int level = 1; lua_getstack(L, level, &info); ++level) {
        if (!lua_getinfo(L, "Sl", &info) || info.currentline <= 0) continue;
        CallSite site;
        site.file = info.source && info.source[0] == '@' ? info.source + 1 : info.short_src;
        site.line = info.currentline;
        return site;
    }
    return CallSite{};
}

// Which arguments the scene wrote as integers and which as floats.
ArgumentForms FormsOf(lua_State* L, int given) {
    ArgumentForms forms;
    for (int i = 0; i < given && i < 32; ++i) {
        if (lua_type(L, i + 1) != LUA_TNUMBER) continue;
        (lua_isinteger(L, i + 1) ? forms.integers : forms.floats) |= 1u << i;
    }
    return forms;
}

// A registered plug-in function; upvalue 2 is its name.
int CallPluginFunction(lua_State* L, SceneScript& self, std::string& error) {
    const char* name = lua_tostring(L, lua_upvalueindex(2));
    const ScriptDeclaration* declaration = self.session().Declaration(name);
    if (!declaration) {
        error = std::string(name) + " is registered but the script header does not declare it";
        return -1;
    }
    int given = lua_gettop(L);
    const auto& parameters = declaration->parameters;
    if (given != static_cast<int>(parameters.size())) {
        error = ArgumentCountError(*declaration, static_cast<size_t>(given));
        return -1;
    }
    std::vector<ScriptValue> arguments(parameters.size());
    for (int i = 0; i < given; ++i) {
        if (!ToArgument(L, i + 1, parameters[i], arguments[i])) {
            const std::string argument =
                std::string(name) + ": argument " + std::to_string(i + 1) + " (" + parameters[i].name + ")";
            std::string text;
            if (parameters[i].type == ScriptType::String && lua_type(L, i + 1) == LUA_TSTRING &&
                !WithoutNul(L, i + 1, argument, text, error))
                return -1;
            error = argument + " must be " + Expected(parameters[i].type) + ", got ";
            if (lua_type(L, i + 1) == LUA_TNUMBER || lua_type(L, i + 1) == LUA_TSTRING)
                error += std::string(LuaTypeName(L, i + 1)) + " " + luaL_tolstring(L, i + 1, nullptr);
            else
                error += LuaTypeName(L, i + 1);
            return -1;
        }
    }
    const CallSite site = CallerSite(L);
    self.diagnostics().BeforeCall(site, *declaration, arguments, FormsOf(L, given));
    ScriptValue result;
    PluginCallListener* listener = self.pluginCallListener();
    if (listener) {
        lua_Debug caller;
        int line = lua_getstack(L, 1, &caller) && lua_getinfo(L, "l", &caller) ? caller.currentline : 0;
        listener->BeforePluginCall(name, line);
    }
    bool called = self.session().TryCall(name, arguments, result, &error);
    if (listener) listener->AfterPluginCall();
    if (!called) return -1;
    self.diagnostics().AfterCall(site, *declaration, arguments, result);
    // The plug-in's texture files, as the plug-in looks for them.
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].type == ScriptType::String &&
            (parameters[i].name == "Filename" || parameters[i].name == "TextureFilename") && !arguments[i].text.empty())
            self.NoteRead(pgfx::d3dx::ResolveWindowsPath(arguments[i].text));
    switch (declaration->result) {
        case ScriptType::Int: lua_pushinteger(L, result.integer); return 1;
        case ScriptType::Bool: lua_pushboolean(L, result.integer != 0); return 1;
        default: return 0;
    }
}

// _G's __index: a clear word for plug-in names that are not (yet) there.
int MissingGlobal(lua_State* L, SceneScript& self, std::string& error) {
    if (lua_type(L, 2) != LUA_TSTRING) return 0;
    std::string name = lua_tostring(L, 2);
    if (name.rfind("VELT_", 0) != 0) return 0;
    if (!self.session().started())
        error = name + " is not available before the engine starts (call plug-in functions from game_start() or later)";
    else
        error = "unknown function " + name + ": the plug-in registers no such name";
    return -1;
}

int CheckedInt(lua_State* L, int index, const char* what, std::string& error, int& out) {
    std::int32_t value;
    if (!ToInt32(L, index, value)) {
        error = std::string(what) + " must be a whole number, got " + LuaTypeName(L, index);
        return -1;
    }
    out = value;
    return 0;
}

int HostViewport(lua_State* L, SceneScript& self, std::string& error) {
    if (lua_gettop(L) == 0) {
        lua_pushinteger(L, self.session().engine().viewportX());
        lua_pushinteger(L, self.session().engine().viewportY());
        return 2;
    }
    int x, y;
    if (lua_gettop(L) != 2) {
        error = "host.viewport expects (x, y), or nothing to read it";
        return -1;
    }
    if (CheckedInt(L, 1, "host.viewport: x", error, x) < 0 || CheckedInt(L, 2, "host.viewport: y", error, y) < 0)
        return -1;
    self.session().SetViewport(x, y);
    return 0;
}

// A number field of the table at `index`, or `fallback` when it is absent.
int NumberField(lua_State* L, int index, const char* field, const std::string& what, double fallback,
                std::string& error, double& out) {
    lua_getfield(L, index, field);
    if (lua_isnil(L, -1)) {
        out = fallback;
    } else if (!lua_isnumber(L, -1) || !std::isfinite(lua_tonumber(L, -1))) {
        error = what + ": " + field + " must be a number, got " + LuaTypeName(L, -1);
        lua_pop(L, 1);
        return -1;
    } else {
        out = lua_tonumber(L, -1);
    }
    lua_pop(L, 1);
    return 0;
}

// host.viewports{ {x=, y=, w=, h=, camera_x=, camera_y=, zoom=, rotation=}, ... }:
// the room viewports in z-order (rectangles in native pixels of the screen,
// the camera's top-left corner in the room, its zoom and, for 4.0, its
// rotation in degrees); nil or an empty table for one over the whole screen.
int HostViewports(lua_State* L, SceneScript& self, std::string& error) {
    if (lua_gettop(L) != 1 || (!lua_isnil(L, 1) && !lua_istable(L, 1))) {
        error = "host.viewports expects a list of viewports {x=, y=, w=, h=, camera_x=, camera_y=, zoom=, rotation=}, "
                "or nil for one over the whole screen";
        return -1;
    }
    std::vector<RoomViewport> viewports;
    const lua_Integer count = lua_isnil(L, 1) ? 0 : luaL_len(L, 1);
    if (count > 64) {
        error = "host.viewports: at most 64 viewports, got " + std::to_string(count);
        return -1;
    }
    for (lua_Integer i = 1; i <= count; ++i) {
        lua_geti(L, 1, i);
        const std::string what = "host.viewports: viewport " + std::to_string(i);
        if (!lua_istable(L, -1)) {
            error = what + " must be a table, got " + LuaTypeName(L, -1);
            lua_pop(L, 1);
            return -1;
        }
        const int at = lua_gettop(L);
        double x, y, w, h, cx, cy, zoom, rotation;
        if (NumberField(L, at, "x", what, 0, error, x) < 0 || NumberField(L, at, "y", what, 0, error, y) < 0 ||
            NumberField(L, at, "w", what, -1, error, w) < 0 || NumberField(L, at, "h", what, -1, error, h) < 0 ||
            NumberField(L, at, "camera_x", what, 0, error, cx) < 0 ||
            NumberField(L, at, "camera_y", what, 0, error, cy) < 0 ||
            NumberField(L, at, "zoom", what, 1, error, zoom) < 0 ||
            NumberField(L, at, "rotation", what, 0, error, rotation) < 0) {
            lua_pop(L, 1);
            return -1;
        }
        lua_pop(L, 1);
        if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || std::fabs(x) > 16384 || std::fabs(y) > 16384) {
            error = what + ": w and h must be given, 1 to 16384, and x and y within 16384";
            return -1;
        }
        if (!(zoom > 0.0) || zoom > 1000.0) {
            error = what + ": zoom must be above 0 and at most 1000, got " + std::to_string(zoom);
            return -1;
        }
        RoomViewport v;
        v.rect = layout::Rect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
        v.cameraX = cx, v.cameraY = cy, v.zoom = zoom, v.rotation = rotation;
        viewports.push_back(v);
    }
    self.session().SetRoomViewports(std::move(viewports));
    return 0;
}

// host.shake(amount [, delay]): ShakeScreen, `amount` native pixels down in
// alternate frames (every `delay` frames, half of them shaken); 0 stops.
int HostShake(lua_State* L, SceneScript& self, std::string& error) {
    int amount = 0, delay = 2;
    if (lua_gettop(L) < 1 || lua_gettop(L) > 2) {
        error = "host.shake expects (amount) or (amount, delay): native pixels, and frames from one shake to the next";
        return -1;
    }
    if (CheckedInt(L, 1, "host.shake: the amount", error, amount) < 0) return -1;
    if (lua_gettop(L) == 2 && CheckedInt(L, 2, "host.shake: the delay", error, delay) < 0) return -1;
    if (std::abs(amount) > 4096 || delay < 1 || delay > 1000) {
        error = "host.shake: the amount must be within 4096 pixels and the delay 1 to 1000 frames";
        return -1;
    }
    self.session().SetShake(amount, delay);
    return 0;
}

// host.resize(w, h): the window resized (or a switch to or from full
// screen): the device reset with a back buffer of w x h from the next frame.
int HostResize(lua_State* L, SceneScript& self, std::string& error) {
    int w, h;
    if (lua_gettop(L) != 2) {
        error = "host.resize expects (width, height) of the new back buffer";
        return -1;
    }
    if (CheckedInt(L, 1, "host.resize: the width", error, w) < 0 ||
        CheckedInt(L, 2, "host.resize: the height", error, h) < 0)
        return -1;
    return self.session().RequestResize(w, h, &error) ? 0 : (error = "host.resize: " + error, -1);
}

// host.fade_screen(true): the screen faded out (the engine draws no room and
// no GUI and raises only the last drawing event); false: faded in.
int HostFadeScreen(lua_State* L, SceneScript& self, std::string& error) {
    if (lua_gettop(L) != 1 || !lua_isboolean(L, 1)) {
        error = "host.fade_screen expects true (faded out) or false";
        return -1;
    }
    self.session().SetFadedOut(lua_toboolean(L, 1) != 0);
    return 0;
}

// host.unload_room(): no room is shown from the next frame until
// host.enter_room: the engine raises no drawing event.
int HostUnloadRoom(lua_State* L, SceneScript& self, std::string& error) {
    if (lua_gettop(L) != 0) {
        error = "host.unload_room takes nothing";
        return -1;
    }
    self.session().SetRoomShown(false);
    return 0;
}

int HostEnterRoom(lua_State* L, SceneScript& self, std::string& error) {
    int room;
    if (lua_gettop(L) != 1) {
        error = "host.enter_room expects one room number";
        return -1;
    }
    if (CheckedInt(L, 1, "host.enter_room: the room number", error, room) < 0) return -1;
    self.session().RequestRoomEntry(room);
    self.session().SetRoomShown(true);
    return 0;
}

int HostBackground(lua_State* L, SceneScript& self, std::string& error) {
    if (lua_gettop(L) != 1 || (!lua_isnil(L, 1) && lua_type(L, 1) != LUA_TSTRING)) {
        error = "host.background expects an image file name, or nil for none";
        return -1;
    }
    if (lua_isnil(L, 1)) {
        self.session().SetBackground(nullptr, "");
        return 0;
    }
    std::string path;
    if (!WithoutNul(L, 1, "host.background: the file name", path, error)) return -1;
    std::shared_ptr<const image::Image> image = self.LoadBackground(path, error);
    if (!image) return -1;
    self.session().SetBackground(image, path);
    return 0;
}

// A layer that holds this many images has likely been added to every frame
// without being cleared; said once, since the frame would keep slowing down.
constexpr size_t kManyLayerImages = 256;

// host.objects(image, x, y) and host.gui(image, x, y): the stand-ins for the
// engine's own layers, images in native pixels; each call adds one, drawn
// after those added before it; nil clears the layer.
int HostLayer(lua_State* L, SceneScript& self, std::string& error, bool gui) {
    const char* name = gui ? "host.gui" : "host.objects";
    if (lua_gettop(L) == 1 && lua_isnil(L, 1)) {
        if (gui) self.session().ClearGui();
        else self.session().ClearObjects();
        return 0;
    }
    if (lua_gettop(L) != 3 || lua_type(L, 1) != LUA_TSTRING) {
        error = std::string(name) + " expects (image file name, x, y) in native pixels, or nil for none";
        return -1;
    }
    int x, y;
    if (CheckedInt(L, 2, (std::string(name) + ": x").c_str(), error, x) < 0 ||
        CheckedInt(L, 3, (std::string(name) + ": y").c_str(), error, y) < 0)
        return -1;
    std::string path;
    if (!WithoutNul(L, 1, std::string(name) + ": the file name", path, error)) return -1;
    std::shared_ptr<const image::Image> image = self.LoadBackground(path, error, gui ? "GUI image" : "objects image");
    if (!image) return -1;
    if (gui) self.session().AddGui(image, path, x, y);
    else self.session().AddObject(image, path, x, y);
    const size_t count = gui ? self.session().guiCount() : self.session().objectCount();
    if (count == kManyLayerImages + 1)
        self.diagnostics().Warn(name, std::string(name) + " now holds " + std::to_string(count) +
                                          " images: each call adds one, and they stay until " + name +
                                          "(nil). To move an image, clear the layer and add it again each frame");
    return 0;
}
int HostObjects(lua_State* L, SceneScript& self, std::string& error) { return HostLayer(L, self, error, false); }
int HostGui(lua_State* L, SceneScript& self, std::string& error) { return HostLayer(L, self, error, true); }

// os.exit would end the process with frames still being written.
int NoExit(lua_State*, SceneScript&, std::string& error) {
    error = "os.exit is not available in a scene; let the frames run out, or call host.shutdown()";
    return -1;
}

int HostShutdown(lua_State*, SceneScript& self, std::string&) {
    self.session().Shutdown();
    return 0;
}

// print, to stdout as Lua's own does, after the host's hook. Not Guarded:
// a __tostring metamethod may raise, and no C++ object may be alive then.
int Print(lua_State* L) {
    if (!SelfOf(L).printShown()) return 0;
    SelfOf(L).BeforePrint();
    int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i) {
        size_t length = 0;
        const char* text = luaL_tolstring(L, i, &length);
        if (i > 1) std::fputc('\t', stdout);
        std::fwrite(text, 1, length, stdout);
        lua_pop(L, 1);
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 0;
}

void PushBinding(lua_State* L, SceneScript& self, lua_CFunction function) {
    lua_pushlightuserdata(L, &self);
    lua_pushcclosure(L, function, 1);
}

// Whether a message starts with a position, "name:line:", as Lua's own
// errors and error("...") do.
bool StartsWithPosition(const char* message) {
    for (const char* c = message; *c && *c != '\n'; ++c) {
        if (*c != ':' || c == message) continue;
        const char* digit = c + 1;
        while (*digit >= '0' && *digit <= '9') ++digit;
        if (digit > c + 1 && *digit == ':') return true;
    }
    return false;
}

// The message handler of every protected call into the scene: the error
// value as text (a __tostring of its own, or what kind of value it is), led
// by the file and line of the innermost Lua function when the text has no
// position of its own (error(nil), error({}), error("x", 0), a yield outside
// a coroutine), or by "(no location)" when no Lua function is running (a
// callback that is a C function). Upvalue 1 is the scene's chunk name.
// Only Lua's own calls here: an error may leave by longjmp.
int LocatedError(lua_State* L) {
    if (lua_type(L, 1) != LUA_TSTRING && lua_type(L, 1) != LUA_TNUMBER) {
        if (!luaL_callmeta(L, 1, "__tostring") || lua_type(L, -1) != LUA_TSTRING)
            lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    } else {
        lua_pushvalue(L, 1);
    }
    const char* message = lua_tostring(L, -1);
    if (StartsWithPosition(message)) return 1;
    lua_Debug info;
    for (int level = 1; lua_getstack(L, level, &info); ++level) {
        if (!lua_getinfo(L, "Sl", &info) || info.currentline <= 0) continue;
        lua_pushfstring(L, "%s:%d: %s", info.short_src, info.currentline, message);
        return 1;
    }
    lua_pushfstring(L, "%s: (no location): %s", lua_tostring(L, lua_upvalueindex(1)), message);
    return 1;
}

std::string ErrorText(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    std::string message = text ? text : std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
    lua_pop(L, 1);
    return message;
}

bool ReadPair(lua_State* L, int index, int limit, int& first, int& second) {
    if (lua_type(L, index) != LUA_TTABLE || lua_rawlen(L, index) != 2) return false;
    std::int32_t values[2];
    for (int i = 0; i < 2; ++i) {
        lua_rawgeti(L, index, i + 1);
        bool ok = ToInt32(L, -1, values[i]) && values[i] >= 1 && values[i] <= limit;
        lua_pop(L, 1);
        if (!ok) return false;
    }
    first = values[0];
    second = values[1];
    return true;
}

const char* volatile gStopMessage = "interrupted";

// Inside a hook, level 0 is the scene's function that was running: its
// line is where the scene stopped.
void StopHook(lua_State* L, lua_Debug*) {
    lua_sethook(L, nullptr, 0, 0);
    luaL_where(L, 0);
    lua_pushstring(L, gStopMessage);
    lua_concat(L, 2);
    lua_error(L);
}

// How often the busy hook looks at the clock, in Lua instructions, and when
// a run of the scene's code counts as long.
constexpr int kBusyInstructions = 10000;
constexpr auto kBusyAfter = std::chrono::milliseconds(250);
constexpr auto kBusyEvery = std::chrono::milliseconds(50);

}  // namespace

void BusyHook(lua_State* L, lua_Debug* ar) {
    SceneScript& self = **static_cast<SceneScript**>(lua_getextraspace(L));
    if (!self.interrupted_.load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now - self.runStart_ < kBusyAfter || now - self.lastBusy_ < kBusyEvery) return;
        self.lastBusy_ = now;
        self.busy_(self, std::chrono::duration<double>(now - self.runStart_).count());
    }
    // A stop asked meanwhile (this hook may have replaced the stop's own).
    if (self.interrupted_.load()) StopHook(L, ar);
}

// Around each run of the scene's Lua code: the busy hook, when there is a
// busy callback, for as long as the code runs.
class LuaRun {
public:
    explicit LuaRun(SceneScript& script) : script_(script) {
        if (!script_.busy_) return;
        script_.runStart_ = script_.lastBusy_ = std::chrono::steady_clock::now();
        if (!script_.interrupted_.load()) lua_sethook(script_.lua_, &BusyHook, LUA_MASKCOUNT, kBusyInstructions);
    }
    ~LuaRun() {
        if (script_.busy_ && lua_gethook(script_.lua_) == &BusyHook) lua_sethook(script_.lua_, nullptr, 0, 0);
    }
    LuaRun(const LuaRun&) = delete;
    LuaRun& operator=(const LuaRun&) = delete;

private:
    SceneScript& script_;
};

void SceneScript::Interrupt(const char* message) {
    gStopMessage = message;
    interrupted_.store(true);
    lua_sethook(lua_, &StopHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

SceneScript::SceneScript(Session& session)
    : session_(session), diagnostics_(std::make_unique<Diagnostics>(session)) {
    lua_ = luaL_newstate();
    *static_cast<SceneScript**>(lua_getextraspace(lua_)) = this;  // for the hooks
    luaL_openlibs(lua_);
    SeedRandom();
    WrapLuaReads();
    InstallHostTable();
    diagnostics_->SetSourceLine([this](const std::string& file, int line) { return SourceLine(file, line); });
}

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::string SceneScript::SourceLine(const std::string& file, int line) {
    auto found = sourceLines_.find(file);
    if (found == sourceLines_.end()) {
        // A file the scene ran (dofile, require): as Lua named it, from the current folder.
        std::string text, why;
        found = sourceLines_.emplace(file, ReadWholeFile(file, text, why) ? SplitLines(text)
                                                                           : std::vector<std::string>{}).first;
    }
    if (line < 1 || static_cast<size_t>(line) > found->second.size()) return "";
    return found->second[static_cast<size_t>(line) - 1];
}

// Lua 5.4 seeds math.random from the clock and an address, so that two runs
// of a scene drawing with it would differ. A fixed seed makes every run (and
// every reload) draw the same numbers, on every system: Lua's generator is
// its own, not the C library's.
void SceneScript::SeedRandom() {
    lua_getglobal(lua_, "math");
    lua_getfield(lua_, -1, "randomseed");
    lua_pushinteger(lua_, 0);
    lua_call(lua_, 1, 0);
    lua_pop(lua_, 1);
}

SceneScript::~SceneScript() { lua_close(lua_); }

namespace {

// dofile, loadfile, io.open and io.lines, told to the run's file-read
// listener before they do what they always do. Upvalues: the script, the
// original function, and whether the second argument is a mode (io.open:
// only a mode that reads counts).
int NotingRead(lua_State* L) {
    SceneScript& self = *static_cast<SceneScript*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (lua_type(L, 1) == LUA_TSTRING) {
        bool reads = true;
        if (lua_toboolean(L, lua_upvalueindex(3)) && lua_type(L, 2) == LUA_TSTRING) {
            const char* mode = lua_tostring(L, 2);
            reads = std::strchr(mode, 'r') || std::strchr(mode, '+');
        }
        if (reads) {
            try {
                self.NoteRead(lua_tostring(L, 1));
            } catch (...) {  // nothing of C++ may unwind through Lua
            }
        }
    }
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// A searcher of require's, put before Lua's own: it finds the file as Lua's
// does, notes it, and leaves the loading to the searchers after it.
int NotingSearcher(lua_State* L) {
    SceneScript& self = *static_cast<SceneScript*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (lua_type(L, 1) != LUA_TSTRING) return 0;
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchpath");
    lua_pushvalue(L, 1);
    lua_getfield(L, -3, "path");
    if (lua_type(L, -1) != LUA_TSTRING || lua_pcall(L, 2, 1, 0) != LUA_OK) return 0;
    if (lua_type(L, -1) == LUA_TSTRING) {
        try {
            self.NoteRead(lua_tostring(L, -1));
        } catch (...) {
        }
    }
    return 0;
}

}  // namespace

void SceneScript::WrapLuaReads() {
    lua_State* L = lua_;
    const struct {
        const char* table;  // null: a global
        const char* name;
        bool mode;
    } readers[] = {{nullptr, "dofile", false}, {nullptr, "loadfile", false}, {"io", "open", true}, {"io", "lines", false}};
    for (const auto& r : readers) {
        if (r.table) lua_getglobal(L, r.table);
        else lua_pushglobaltable(L);
        lua_pushlightuserdata(L, this);
        lua_getfield(L, -2, r.name);
        lua_pushboolean(L, r.mode);
        lua_pushcclosure(L, &NotingRead, 3);
        lua_setfield(L, -2, r.name);
        lua_pop(L, 1);
    }
    lua_getglobal(L, "table");
    lua_getfield(L, -1, "insert");
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchers");
    lua_remove(L, -2);
    lua_pushinteger(L, 2);
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, &NotingSearcher, 1);
    lua_call(L, 3, 0);
    lua_pop(L, 1);
}

void SceneScript::InstallHostTable() {
    lua_State* L = lua_;
    lua_newtable(L);
    const struct {
        const char* name;
        lua_CFunction function;
    } functions[] = {
        {"viewport", &Guarded<HostViewport>},
        {"enter_room", &Guarded<HostEnterRoom>},
        {"viewports", &Guarded<HostViewports>},
        {"shake", &Guarded<HostShake>},
        {"resize", &Guarded<HostResize>},
        {"fade_screen", &Guarded<HostFadeScreen>},
        {"unload_room", &Guarded<HostUnloadRoom>},
        {"background", &Guarded<HostBackground>},
        {"objects", &Guarded<HostObjects>},
        {"gui", &Guarded<HostGui>},
        {"shutdown", &Guarded<HostShutdown>},
    };
    for (const auto& f : functions) {
        PushBinding(L, *this, f.function);
        lua_setfield(L, -2, f.name);
    }
    lua_pushinteger(L, 0);
    lua_setfield(L, -2, "frame");
    lua_pushinteger(L, 0);
    lua_setfield(L, -2, "time_ms");
    lua_setglobal(L, "host");

    PushBinding(L, *this, &Print);
    lua_setglobal(L, "print");

    lua_getglobal(L, "os");
    PushBinding(L, *this, &Guarded<NoExit>);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);

    lua_pushglobaltable(L);
    lua_newtable(L);
    PushBinding(L, *this, &Guarded<MissingGlobal>);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
}

bool SceneScript::Load(const std::string& file, const std::string& chunkName, std::string* error) {
    chunkName_ = chunkName;
    NoteRead(file);
    std::string text, why;
    if (!ReadWholeFile(file, text, why)) {
        if (error) *error = "cannot open scene " + chunkName + ": " + why;
        return false;
    }
    sourceLines_[chunkName] = SplitLines(text);
    std::string name = "@" + chunkName;
    LuaRun run(*this);
    if (luaL_loadbufferx(lua_, text.data(), text.size(), name.c_str(), "t") != LUA_OK || !ProtectedCall(0)) {
        if (error) *error = ErrorText(lua_);
        else lua_pop(lua_, 1);
        return false;
    }
    return true;
}

bool SceneScript::ReadSettings(SceneSettings& settings, std::string* error) {
    lua_State* L = lua_;
    auto fail = [&](const std::string& message) {
        lua_settop(L, 0);
        if (error) *error = chunkName_ + ": " + message;
        return false;
    };
    lua_settop(L, 0);
    lua_pushglobaltable(L);
    lua_pushstring(L, "scene");
    lua_rawget(L, 1);
    if (lua_isnil(L, 2)) {
        lua_settop(L, 0);
        return true;
    }
    if (lua_type(L, 2) != LUA_TTABLE) return fail("scene must be a table of settings");

    lua_pushnil(L);
    while (lua_next(L, 2) != 0) {  // key at 3, value at 4
        if (lua_type(L, 3) != LUA_TSTRING) return fail("scene has a key that is not a setting name");
        std::string key = lua_tostring(L, 3);
        if (key == "size") {
            if (!ReadPair(L, 4, 16384, settings.width, settings.height))
                return fail("scene.size must be {width, height}, whole numbers from 1 to 16384");
        } else if (key == "native") {
            if (!ReadPair(L, 4, 16384, settings.nativeWidth, settings.nativeHeight))
                return fail("scene.native must be {width, height}, whole numbers from 1 to 16384");
        } else if (key == "fps") {
            double fps = lua_type(L, 4) == LUA_TNUMBER ? lua_tonumber(L, 4) : 0.0;
            if (!(fps >= kMinSceneFps && fps <= kMaxSceneFps)) return fail("scene.fps must be a number from 1 to 1000");
            settings.fps = fps;
        } else if (key == "frames") {
            std::int32_t frames = 0;
            if (!ToInt32(L, 4, frames) || frames < 1 || frames > 1000000)
                return fail("scene.frames must be a whole number from 1 to 1000000");
            settings.frames = frames;
        } else if (key == "engine") {
            const char* name = lua_type(L, 4) == LUA_TSTRING ? lua_tostring(L, 4) : "";
            if (!ParseGeneration(name, settings.generation))
                return fail("scene.engine must be one of " + GenerationNames() + " (a string)");
            settings.renderMode = Traits(settings.generation).defaultMode;
        } else {
            return fail("scene." + key + " is not a setting (size, fps, frames, native, engine)");
        }
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
    session_.SetSceneRenderMode(settings.renderMode, settings.nativeWidth, settings.nativeHeight);
    return true;
}

bool SceneScript::ProtectedCall(int arguments) {
    lua_State* L = lua_;
    const int base = lua_gettop(L) - arguments;  // where the function is
    lua_pushstring(L, chunkName_.c_str());
    lua_pushcclosure(L, &LocatedError, 1);
    lua_insert(L, base);
    const bool ok = lua_pcall(L, arguments, 0, base) == LUA_OK;
    lua_remove(L, base);  // the handler; the error value, if any, stays on top
    return ok;
}

void SceneScript::BindRegisteredFunctions() {
    lua_State* L = lua_;
    // Raw sets: outside a protected call a scene's own metamethods must not run.
    lua_pushglobaltable(L);
    for (const Engine::Registration& r : session_.engine().registrations()) {
        lua_pushstring(L, r.name.c_str());
        lua_pushlightuserdata(L, this);
        lua_pushstring(L, r.name.c_str());
        lua_pushcclosure(L, &Guarded<CallPluginFunction>, 2);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

bool SceneScript::RunCallback(const char* name, std::optional<int> argument, std::string* error) {
    lua_State* L = lua_;
    lua_pushglobaltable(L);
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return true;
    }
    if (lua_type(L, -1) != LUA_TFUNCTION) {
        lua_pop(L, 1);
        if (error) *error = chunkName_ + ": " + name + " must be a function";
        return false;
    }
    int count = 0;
    if (argument) {
        lua_pushinteger(L, *argument);
        count = 1;
    }
    const bool gameStart = std::strcmp(name, "game_start") == 0;
    if (gameStart) diagnostics_->InGameStart(true);
    bool ok;
    {
        LuaRun run(*this);
        ok = ProtectedCall(count);
    }
    if (gameStart) diagnostics_->InGameStart(false);
    if (!ok) {
        std::string message = ErrorText(L);
        if (error) *error = message;
        return false;
    }
    return true;
}

void SceneScript::SetFrameInfo(int frame, std::uint32_t timeMs) {
    // The plug-in loads its six built-in textures once the device is there.
    if (!builtInsNoted_) {
        builtInsNoted_ = true;
        for (const char* file : kPreloadTextureFiles) NoteRead(pgfx::d3dx::ResolveWindowsPath(file));
    }
    diagnostics_->FrameStarting(frame, timeMs);
    lua_State* L = lua_;
    lua_pushglobaltable(L);
    lua_pushstring(L, "host");
    lua_rawget(L, -2);
    if (lua_type(L, -1) == LUA_TTABLE) {
        lua_pushstring(L, "frame");
        lua_pushinteger(L, frame);
        lua_rawset(L, -3);
        lua_pushstring(L, "time_ms");
        lua_pushinteger(L, timeMs);
        lua_rawset(L, -3);
        lua_pushstring(L, "engine");
        lua_pushstring(L, Traits(session_.generation()).name);
        lua_rawset(L, -3);
    }
    lua_pop(L, 2);
}

void SceneScript::NoteRead(const std::string& path) {
    if (readListener_) readListener_(AbsolutePath(path));
}

std::shared_ptr<const image::Image> SceneScript::LoadBackground(const std::string& path, std::string& error,
                                                                const char* what) {
    NoteRead(path);
    std::string why;
    std::shared_ptr<const image::Image> image = images_.Load(path, &why);
    if (!image) error = std::string(what) + " " + path + " will not load" + (why.empty() ? "" : ": " + why);
    return image;
}

}  // namespace pgfx::host
