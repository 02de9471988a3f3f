// A minimal engine of its own, independent of the plug-in's sources and of
// agsfx: it loads the Linux plug-in library as the Linux engine does (dlopen
// by path, the exports by name) and offers it only the published engine
// interface, with no Direct3D 9 and none of our hosts' services. Then a
// scene through the script functions: sprites, an emitter and a fade, drawn
// into a virtual screen of its own under the OpenGL driver (a transparent
// stage) and the Software driver (the picture), a screen of the wrong depth
// and none at all in between; and finally shutdown and dlclose, as the
// engine does at exit. Built with AddressSanitizer; exits 0 when every check
// held, and says on stderr which did not.
//
// Usage: minimal_engine LIBRARY.so WORK_FOLDER
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

int gFailures = 0;

void Check(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "minimal_engine: FAILED: %s\n", what.c_str());
    ++gFailures;
}

// The engine's virtual screen: an Allegro-like bitmap of 32-bit pixels and
// its line table.
struct Bitmap {
    int width, height, depth;
    std::vector<std::uint32_t> pixels;
    std::vector<unsigned char*> lines;
    Bitmap(int w, int h, int d) : width(w), height(h), depth(d), pixels(static_cast<size_t>(w) * h), lines(h + 1) {
        for (int y = 0; y < h; ++y) lines[y] = reinterpret_cast<unsigned char*>(pixels.data() + static_cast<size_t>(y) * w);
    }
    std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct Dirty {
    int left, top, right, bottom;
};

// The engine interface as the published header lays it out on Linux: the
// version and plug-in id after the table pointer, then the methods in this
// order. What the plug-in may call here answers; every other slot counts as
// a call the plug-in has no business making.
class Engine {
public:
    std::int32_t version = 24;  // a 3.5 engine: names its driver, marks regions, no render stage
    std::int32_t pluginId = 0;

    const char* driver = "OGL";
    Bitmap* screen = nullptr;
    std::map<std::string, void*> functions;
    std::vector<int> events;
    std::vector<Dirty> dirty;
    int rowsTaken = 0, rowsGivenBack = 0, screenAsked = 0;
    std::vector<int> strayCalls;

#define STRAY(slot) \
    virtual void Slot##slot() { strayCalls.push_back(slot); }
    virtual void AbortGame(const char*) { strayCalls.push_back(0); }                          // 0
    virtual const char* GetEngineVersion() { return "3.5.1.0"; }                               // 1
    virtual void RegisterScriptFunction(const char* name, void* address) { functions[name] = address; }  // 2
    STRAY(3)                                                                                   // GetScreen
    virtual void RequestEventHook(std::int32_t event) { events.push_back(event); }            // 4
    STRAY(5)                                                                                   // GetSavedData
    virtual void* GetVirtualScreen() {                                                         // 6
        ++screenAsked;
        return screen;
    }
    STRAY(7)                                                                                   // DrawText
    virtual void GetScreenDimensions(std::int32_t* w, std::int32_t* h, std::int32_t* d) {   // 8
        if (w) *w = 320;
        if (h) *h = 200;
        if (d) *d = 16;  // a 16-bit game: its virtual screen is 32-bit all the same
    }
    virtual unsigned char** GetRawBitmapSurface(void* bitmap) {                               // 9
        ++rowsTaken;
        return static_cast<Bitmap*>(bitmap)->lines.data();
    }
    virtual void ReleaseBitmapSurface(void*) { ++rowsGivenBack; }                             // 10
    STRAY(11) STRAY(12) STRAY(13) STRAY(14) STRAY(15)
    virtual void GetBitmapDimensions(void* bitmap, std::int32_t* w, std::int32_t* h, std::int32_t* d) {  // 16
        const Bitmap* b = static_cast<Bitmap*>(bitmap);
        if (w) *w = b->width;
        if (h) *h = b->height;
        if (d) *d = b->depth;
    }
    STRAY(17) STRAY(18) STRAY(19) STRAY(20) STRAY(21) STRAY(22) STRAY(23) STRAY(24) STRAY(25) STRAY(26)
    STRAY(27) STRAY(28) STRAY(29) STRAY(30) STRAY(31) STRAY(32) STRAY(33) STRAY(34) STRAY(35) STRAY(36)
    STRAY(37) STRAY(38) STRAY(39)
    virtual void* GetScriptFunctionAddress(const char*) { return nullptr; }                   // 40: no GetViewportX
    STRAY(41) STRAY(42) STRAY(43) STRAY(44) STRAY(45) STRAY(46) STRAY(47) STRAY(48) STRAY(49) STRAY(50)
    virtual void MarkRegionDirty(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {  // 51
        dirty.push_back({l, t, r, b});
    }
    STRAY(52) STRAY(53) STRAY(54) STRAY(55) STRAY(56) STRAY(57) STRAY(58) STRAY(59) STRAY(60) STRAY(61)
    STRAY(62) STRAY(63) STRAY(64) STRAY(65) STRAY(66) STRAY(67) STRAY(68) STRAY(69) STRAY(70) STRAY(71)
    STRAY(72) STRAY(73) STRAY(74) STRAY(75) STRAY(76) STRAY(77) STRAY(78) STRAY(79) STRAY(80) STRAY(81)
    virtual const char* GetGraphicsDriverID() { return driver; }                              // 82
    STRAY(83) STRAY(84) STRAY(85) STRAY(86) STRAY(87) STRAY(88) STRAY(89)
#undef STRAY
};

// Script functions take every argument pointer-wide; a float travels as its
// 32-bit pattern.
std::intptr_t F(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return static_cast<std::intptr_t>(bits);
}

class Game {
public:
    explicit Game(Engine& engine) : engine_(engine) {}
    std::int32_t Call(const char* name, std::vector<std::intptr_t> a = {}) {
        void* address = engine_.functions.count(name) ? engine_.functions[name] : nullptr;
        Check(address != nullptr, std::string("the plug-in registered ") + name);
        if (!address) return 0;
        a.resize(6, 0);
        using Six = std::intptr_t (*)(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                                      std::intptr_t);
        return static_cast<std::int32_t>(reinterpret_cast<Six>(address)(a[0], a[1], a[2], a[3], a[4], a[5]));
    }

private:
    Engine& engine_;
};

// An uncompressed 32-bit TGA of one white texel.
bool WriteTexture(const std::string& path) {
    const unsigned char tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 8, 255, 255, 255, 255};
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(tga, 1, sizeof tga, f) == sizeof tga;
    return std::fclose(f) == 0 && ok;
}

struct Plugin {
    void* handle = nullptr;
    int (*PluginV2)() = nullptr;
    void (*EngineStartup)(Engine*) = nullptr;
    void (*EngineShutdown)() = nullptr;
    int (*EngineOnEvent)(int, std::intptr_t) = nullptr;
};

constexpr int kPreScreenDraw = 8, kPreGuiDraw = 64, kPostScreenDraw = 4, kEnterRoom = 256;

// One frame's drawing events, each with `screen` as the virtual screen and
// 0 as its data, as the OpenGL and Software drivers raise them.
void Frame(const Plugin& plugin, Engine& engine, Bitmap* screen) {
    engine.screen = screen;
    for (int event : {kPreScreenDraw, kPreGuiDraw, kPostScreenDraw})
        Check(plugin.EngineOnEvent(event, 0) == 0, "every event returns 0");
    engine.screen = nullptr;
}

// A scene of a red sprite (channel 4, half transparent) at native (100, 50)
// 40 x 20, a white emitter's puffs (channel 1), and a plain fade-out.
void StartScene(Game& game) {
    const int sprite = game.Call("VELT_SPRITE_Create");
    game.Call("VELT_SPRITE_SetPosition", {sprite, F(100), F(50)});
    game.Call("VELT_SPRITE_SetWidth", {sprite, F(40)});
    game.Call("VELT_SPRITE_SetHeight", {sprite, F(20)});
    game.Call("VELT_SPRITE_SetChannelID", {sprite, 4});
    game.Call("VELT_SPRITE_SetColour_1", {sprite, 255, 0, 0, 128});
    const int emitter = game.Call("VELT_PARTICLE_EMITTER_Create", {200});
    Check(emitter != 0, "an emitter is made on the plug-in's own device");
    const int texture = game.Call("VELT_TEXTURE_Load", {reinterpret_cast<std::intptr_t>("DATA\\TEXTURES\\TGA\\Smoke.tga")});
    Check(texture != 0, "a texture loads without D3DX");
    game.Call("VELT_PARTICLE_EMITTER_SetTexture", {emitter, texture});
    game.Call("VELT_PARTICLE_EMITTER_SetPosition1", {emitter, F(250), F(150)});
    game.Call("VELT_PARTICLE_EMITTER_SetChannelID", {emitter, 1});
    game.Call("VELT_PARTICLE_EMITTER_SetEmittionRate", {emitter, F(50)});
    game.Call("VELT_PARTICLE_EMITTER_SetNoTimeOut", {emitter, 1});
    game.Call("VELT_PARTICLE_EMITTER_SetLife", {emitter, F(1)});
    game.Call("VELT_PARTICLE_EMITTER_SetParticleLife", {emitter, F(100)});
    game.Call("VELT_PARTICLE_EMITTER_SetStartWidth", {emitter, F(12)});
    game.Call("VELT_PARTICLE_EMITTER_SetEndWidth", {emitter, F(12)});
    game.Call("VELT_PARTICLE_EMITTER_SetStartHeight", {emitter, F(12)});
    game.Call("VELT_PARTICLE_EMITTER_SetEndHeight", {emitter, F(12)});
    game.Call("VELT_PARTICLE_EMITTER_SetStartColour", {emitter, 255, 255, 255, 255});
    game.Call("VELT_PARTICLE_EMITTER_SetEndColour", {emitter, 255, 255, 255, 255});
    game.Call("VELT_PARTICLE_EMITTER_Start", {emitter});
    game.Call("VELT_PARTICLE_EMITTER_Evolve", {emitter, F(1)});
    game.Call("VELT_SPRITE_AddToDrawList", {sprite});
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    std::FILE* out = std::fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    char buffer[65536];
    for (size_t n; ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) ok = std::fwrite(buffer, 1, n, out) == n;
    std::fclose(in);
    if (out) ok = std::fclose(out) == 0 && ok;
    return ok;
}

bool Load(const char* path, Plugin& plugin) {
    plugin.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!plugin.handle) {
        std::fprintf(stderr, "minimal_engine: cannot load %s: %s\n", path, dlerror());
        return false;
    }
    plugin.PluginV2 = reinterpret_cast<int (*)()>(dlsym(plugin.handle, "AGS_PluginV2"));
    plugin.EngineStartup = reinterpret_cast<void (*)(Engine*)>(dlsym(plugin.handle, "AGS_EngineStartup"));
    plugin.EngineShutdown = reinterpret_cast<void (*)()>(dlsym(plugin.handle, "AGS_EngineShutdown"));
    plugin.EngineOnEvent = reinterpret_cast<int (*)(int, std::intptr_t)>(dlsym(plugin.handle, "AGS_EngineOnEvent"));
    if (!plugin.PluginV2 || !plugin.EngineStartup || !plugin.EngineShutdown || !plugin.EngineOnEvent) {
        std::fprintf(stderr, "minimal_engine: %s lacks an engine export\n", path);
        return false;
    }
    return true;
}

// One run of the scene under `driver`; `below` is what the screen holds
// before each event (the transparent mask colour, or the room).
void Run(const std::string& library, const char* driver, std::uint32_t below) {
    const std::string under = std::string(" under ") + driver;
    // A copy of its own for each run, so that each starts afresh even if
    // the system keeps an unloaded library mapped.
    const std::string copy = std::string("./plugin_") + driver + ".so";
    if (!CopyFile(library, copy)) {
        std::fprintf(stderr, "minimal_engine: cannot copy %s\n", library.c_str());
        ++gFailures;
        return;
    }
    Plugin plugin;
    if (!Load(copy.c_str(), plugin)) {
        ++gFailures;
        return;
    }
    Check(plugin.PluginV2() == 1, "AGS_PluginV2 says it is a plug-in");
    Engine engine;
    engine.driver = driver;
    plugin.EngineStartup(&engine);
    Check(engine.events == std::vector<int>({kEnterRoom, kPreScreenDraw, kPreGuiDraw, kPostScreenDraw}),
          "the plug-in asks for its four events");
    Game game(engine);
    game.Call("VELT_GRAPHICS_Initialise", {320, 200});

    Bitmap screen(320, 200, 32);
    auto fill = [&] { std::fill(screen.pixels.begin(), screen.pixels.end(), below); };
    fill();
    Frame(plugin, engine, &screen);  // the plug-in makes its device
    StartScene(game);
    game.Call("VELT_GRAPHICS_FullScreenFadeOut", {400});
    // The built-in textures are loaded at this frame; then the emitter's
    // particles and the sprite are drawn.
    for (int frame = 1; frame <= 3; ++frame) {
        fill();
        engine.dirty.clear();
        engine.rowsTaken = engine.rowsGivenBack = 0;
        Frame(plugin, engine, &screen);
    }
    Check(engine.rowsTaken > 0 && engine.rowsTaken == engine.rowsGivenBack,
          "every surface taken is given back" + under);
    // The sprite, under the fade's first frames (alpha up to 1/200).
    const std::uint32_t inSprite = screen.At(120, 60);
    if (below == 0x00FF00FFu) {
        Check((inSprite >> 24) >= 0x7F && (inSprite >> 24) <= 0x82 && (inSprite & 0x0000FFFFu) == 0 &&
                  ((inSprite >> 16) & 0xFF) >= 0xFC,
              "the sprite is straight-alpha red" + under);
    } else {
        // Half red over (0x20, 0x30, 0x40).
        Check(((inSprite >> 16) & 0xFF) >= 0x8A && ((inSprite >> 16) & 0xFF) <= 0x92 && (inSprite & 0xFF) <= 0x22,
              "the sprite is blended over the room" + under);
    }
    // The puffs, somewhere around their source.
    int puffPixels = 0;
    for (int y = 130; y < 170; ++y)
        for (int x = 230; x < 270; ++x) puffPixels += screen.At(x, y) != below && ((screen.At(x, y) >> 8) & 0xFF) > 0xC0;
    Check(puffPixels > 20, "the emitter's particles are drawn" + under);
    Check(!engine.dirty.empty(), "what was drawn is marked" + under);

    // A screen of another depth is left alone; none at all draws nothing.
    Bitmap sixteen(320, 200, 16);
    std::fill(sixteen.pixels.begin(), sixteen.pixels.end(), 0x12345678u);
    game.Call("VELT_SPRITE_AddToDrawList", {0});
    Frame(plugin, engine, &sixteen);
    bool untouched = true;
    for (std::uint32_t p : sixteen.pixels) untouched = untouched && p == 0x12345678u;
    Check(untouched, "a 16-bit screen is left alone" + under);
    Frame(plugin, engine, nullptr);

    Check(engine.strayCalls.empty(), "the plug-in calls only what it needs" + under +
                                         (engine.strayCalls.empty() ? "" : ": slot " + std::to_string(engine.strayCalls[0])));
    plugin.EngineShutdown();
    Check(dlclose(plugin.handle) == 0, "the engine can unload it");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: minimal_engine LIBRARY.so WORK_FOLDER\n");
        return 2;
    }
    char* library = realpath(argv[1], nullptr);
    if (!library) {
        std::fprintf(stderr, "minimal_engine: no library at %s\n", argv[1]);
        return 2;
    }
    // The six built-in textures in the game's folder, as an engine runs it.
    const std::string folder = argv[2];
    mkdir(folder.c_str(), 0755);
    for (const char* part : {"/DATA", "/DATA/TEXTURES", "/DATA/TEXTURES/TGA"}) mkdir((folder + part).c_str(), 0755);
    for (const char* name : {"WarehouseHoleOverlay", "Smoke", "RainParticle", "gradient", "gradient2", "Dust"}) {
        if (!WriteTexture(folder + "/DATA/TEXTURES/TGA/" + name + ".tga")) {
            std::fprintf(stderr, "minimal_engine: cannot write the textures in %s\n", folder.c_str());
            return 2;
        }
    }
    if (chdir(folder.c_str()) != 0) return 2;
    Run(library, "OGL", 0x00FF00FFu);
    Run(library, "Software", 0xFF203040u);
    std::free(library);
    if (gFailures) return 1;
    std::printf("minimal_engine: %s drew its scene under OpenGL and Software\n", argv[1]);
    return 0;
}
