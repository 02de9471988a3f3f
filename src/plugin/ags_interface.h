// The AGS plug-in interface as the engine and editor define it: two objects
// whose first word is the virtual table pointer, followed by `version` and
// `pluginId`; virtual methods without a virtual destructor, __stdcall on
// Windows. Only the slot order matters for the methods we never call, so
// those are declared with placeholder signatures. The host stand-in
// implements the same declarations.
#pragma once

#include <cstdint>

#ifdef _WIN32
#define AGSIFUNC(type) virtual type __stdcall
#else
#define AGSIFUNC(type) virtual type
#endif

namespace ags {

// The first interface version that answers GetGraphicsDriverID, and the
// answer of the Direct3D 9 driver.
constexpr int kDriverIdVersion = 19;
constexpr const char* kDirect3D9DriverId = "D3D9";
// The first interface version that answers GetRenderStageDesc; the caller
// sets the description's Version to the version it was written for.
constexpr int kRenderStageVersion = 25;
// The software driver's answer; every other driver but Direct3D 9 ("OGL",
// "D3D11") composites the virtual screen over its picture.
constexpr const char* kSoftwareDriverId = "Software";

// Events the plug-in asks for, with the numbers the engine uses.
constexpr int AGSE_POSTSCREENDRAW = 4;
constexpr int AGSE_PRESCREENDRAW = 8;
constexpr int AGSE_PREGUIDRAW = 64;
constexpr int AGSE_ENTERROOM = 256;

// The engine's description of the batch being drawn: its world, view and
// projection matrices, 16 floats each, as the driver keeps them (Direct3D 9:
// row-major, for row vectors). The software renderer gives zeroes.
struct AGSRenderMatrixes {
    float WorldMatrix[16];
    float ViewMatrix[16];
    float ProjMatrix[16];
};
struct AGSRenderStageDesc {
    std::int32_t Version;
    AGSRenderMatrixes Matrixes;
};

}  // namespace ags

class IAGSEngine {
public:
    std::int32_t version;
    std::int32_t pluginId;

    AGSIFUNC(void) AbortGame(const char* reason) = 0;                            // 0
    AGSIFUNC(const char*) GetEngineVersion() = 0;                                // 1
    AGSIFUNC(void) RegisterScriptFunction(const char* name, void* address) = 0;  // 2
#ifdef _WIN32
    AGSIFUNC(void*) GetWindowHandle() = 0;                                       // 3 (Windows only)
    AGSIFUNC(void*) GetDirectDraw2() = 0;                                        // 4 (Windows only)
    AGSIFUNC(void*) GetBitmapSurface(void* bitmap) = 0;                          // 5 (Windows only)
#endif
    AGSIFUNC(void*) GetScreen() = 0;
    AGSIFUNC(void) RequestEventHook(std::int32_t event) = 0;                     // 7 Windows, 4 elsewhere
    AGSIFUNC(int) GetSavedData(char* buffer, std::int32_t size) = 0;
    AGSIFUNC(void*) GetVirtualScreen() = 0;
    AGSIFUNC(void) DrawText(std::int32_t x, std::int32_t y, std::int32_t font, std::int32_t color, char* text) = 0;
    AGSIFUNC(void) GetScreenDimensions(std::int32_t* width, std::int32_t* height, std::int32_t* depth) = 0;
    AGSIFUNC(unsigned char**) GetRawBitmapSurface(void* bitmap) = 0;
    AGSIFUNC(void) ReleaseBitmapSurface(void* bitmap) = 0;
    AGSIFUNC(void) GetMousePosition(std::int32_t* x, std::int32_t* y) = 0;
    AGSIFUNC(std::int32_t) GetCurrentRoom() = 0;
    AGSIFUNC(std::int32_t) GetNumBackgrounds() = 0;
    AGSIFUNC(std::int32_t) GetCurrentBackground() = 0;
    AGSIFUNC(void*) GetBackgroundScene(std::int32_t frame) = 0;
    AGSIFUNC(void) GetBitmapDimensions(void* bitmap, std::int32_t* width, std::int32_t* height, std::int32_t* depth) = 0;
    AGSIFUNC(int) FWrite(void* buffer, std::int32_t length, std::int32_t handle) = 0;
    AGSIFUNC(int) FRead(void* buffer, std::int32_t length, std::int32_t handle) = 0;
    AGSIFUNC(void) DrawTextWrapped(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t font,
                                   std::int32_t color, const char* text) = 0;
    AGSIFUNC(void) SetVirtualScreen(void* bitmap) = 0;
    AGSIFUNC(int) LookupParserWord(const char* word) = 0;
    AGSIFUNC(void) BlitBitmap(std::int32_t x, std::int32_t y, void* bitmap, std::int32_t masked) = 0;
    AGSIFUNC(void) PollSystem() = 0;
    AGSIFUNC(std::int32_t) GetNumCharacters() = 0;
    AGSIFUNC(void*) GetCharacter(std::int32_t index) = 0;
    AGSIFUNC(void*) GetGameOptions() = 0;
    AGSIFUNC(void*) GetPalette() = 0;
    AGSIFUNC(void) SetPalette(std::int32_t start, std::int32_t finish, void* palette) = 0;
    AGSIFUNC(std::int32_t) GetPlayerCharacter() = 0;
    AGSIFUNC(void) RoomToViewport(std::int32_t* x, std::int32_t* y) = 0;
    AGSIFUNC(void) ViewportToRoom(std::int32_t* x, std::int32_t* y) = 0;
    AGSIFUNC(std::int32_t) GetNumObjects() = 0;
    AGSIFUNC(void*) GetObject(std::int32_t index) = 0;
    AGSIFUNC(void*) GetSpriteGraphic(std::int32_t slot) = 0;
    AGSIFUNC(void*) CreateBlankBitmap(std::int32_t width, std::int32_t height, std::int32_t depth) = 0;
    AGSIFUNC(void) FreeBitmap(void* bitmap) = 0;
    AGSIFUNC(void*) GetRoomMask(std::int32_t type) = 0;
    AGSIFUNC(void*) GetViewFrame(std::int32_t view, std::int32_t loop, std::int32_t frame) = 0;
    AGSIFUNC(std::int32_t) GetWalkbehindBaseline(std::int32_t area) = 0;
    AGSIFUNC(void*) GetScriptFunctionAddress(const char* name) = 0;              // 43 Windows, 40 elsewhere

    // Methods the plug-in never calls, up to the one it asks the driver of,
    // named by their slot elsewhere (three more on 32-bit Windows, one of
    // them in this stretch). Bodies, so that a host need not define them.
    AGSIFUNC(void) Unused41() {}
    AGSIFUNC(void) Unused42() {}
    AGSIFUNC(void) Unused43() {}
    AGSIFUNC(void) Unused44() {}
    AGSIFUNC(void) Unused45() {}
    AGSIFUNC(void) Unused46() {}
    AGSIFUNC(void) Unused47() {}
    AGSIFUNC(void) Unused48() {}
    AGSIFUNC(void) Unused49() {}
    AGSIFUNC(void) Unused50() {}
    // Interface version 12 and later: the rectangle [left, right) x [top,
    // bottom) of the virtual screen was drawn into (the engine redraws the
    // whole screen after a plug-in that names none).
    AGSIFUNC(void) MarkRegionDirty(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
        (void)left, (void)top, (void)right, (void)bottom;
    }  // 54 Windows, 51 elsewhere
    AGSIFUNC(void) Unused52() {}
    AGSIFUNC(void) Unused53() {}
    AGSIFUNC(void) Unused54() {}
    AGSIFUNC(void) Unused55() {}
    AGSIFUNC(void) Unused56() {}
    AGSIFUNC(void) Unused57() {}
    AGSIFUNC(void) Unused58() {}
    AGSIFUNC(void) Unused59() {}
    AGSIFUNC(void) Unused60() {}
    AGSIFUNC(void) Unused61() {}
    AGSIFUNC(void) Unused62() {}
    AGSIFUNC(void) Unused63() {}
    AGSIFUNC(void) Unused64() {}
    AGSIFUNC(void) Unused65() {}
    AGSIFUNC(void) Unused66() {}
    AGSIFUNC(void) Unused67() {}
    AGSIFUNC(void) Unused68() {}
    AGSIFUNC(void) Unused69() {}
    AGSIFUNC(void) Unused70() {}
    AGSIFUNC(void) Unused71() {}
    AGSIFUNC(void) Unused72() {}
    AGSIFUNC(void) Unused73() {}
    AGSIFUNC(void) Unused74() {}
    AGSIFUNC(void) Unused75() {}
    AGSIFUNC(void) Unused76() {}
    AGSIFUNC(void) Unused77() {}
    AGSIFUNC(void) Unused78() {}
    AGSIFUNC(void) Unused79() {}
    AGSIFUNC(void) Unused80() {}
    AGSIFUNC(void) Unused81() {}
#ifdef _WIN32
    AGSIFUNC(void) UnusedWindows() {}
#endif
    // Interface version 19 and later: the graphics driver in use, "D3D9"
    // for Direct3D 9 ("OGL", "D3D11", "Software" for others). The engine's
    // own table answers the plug-in; this body only serves hosts of ours
    // built from this declaration, which all draw with Direct3D 9.
    AGSIFUNC(const char*) GetGraphicsDriverID() { return ags::kDirect3D9DriverId; } // 86 Windows, 82 elsewhere
    // Interface versions 22 and 23; never called.
    AGSIFUNC(int) IsRunningUnderDebugger() { return 0; }
    AGSIFUNC(void) BreakIntoDebugger() {}
    AGSIFUNC(void) GetPathToFileInCompiledFolder(const char*, char*) {}
#ifdef _WIN32
    AGSIFUNC(void*) GetDirectInputKeyboard() { return nullptr; }
    AGSIFUNC(void*) GetDirectInputMouse() { return nullptr; }
#endif
    AGSIFUNC(void*) ReplaceFontRenderer(std::int32_t, void*) { return nullptr; }
    // Interface version 25 and later: fills the description of the batch
    // being drawn, when its Version is 25 or more. Bodies as above.
    AGSIFUNC(void) GetRenderStageDesc(ags::AGSRenderStageDesc*) {}                  // 93 Windows, 87 elsewhere

protected:
    ~IAGSEngine() = default;
};

class IAGSEditor {
public:
    std::int32_t version;
    std::int32_t pluginId;

    AGSIFUNC(void*) GetEditorHandle() = 0;                         // 0
    AGSIFUNC(void*) GetWindowHandle() = 0;                         // 1
    AGSIFUNC(void) RegisterScriptHeader(const char* header) = 0;   // 2
    AGSIFUNC(void) UnregisterScriptHeader(const char* header) = 0; // 3

protected:
    ~IAGSEditor() = default;
};
