// The engine and editor objects the replay host hands to the plug-in, in the
// Windows layout of the AGS interface (src/plugin/ags_interface.h). They keep
// what the plug-in registers and answer the few questions it asks; the other
// methods are harmless placeholders.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "plugin/ags_interface.h"

namespace pgfx::replay {

// The viewport the engine's GetViewportX/GetViewportY report, set from each
// recorded frame.
struct Viewport {
    int x = 0;
    int y = 0;
};
extern Viewport gViewport;

class ReplayEngine final : public IAGSEngine {
public:
    ReplayEngine();

    std::map<std::string, void*> functions;  // registered script functions
    std::vector<std::string> order;          // their names in registration order
    std::vector<std::int32_t> hooks;         // RequestEventHook arguments in order
    std::vector<std::string> aborts;         // AbortGame messages

    void __stdcall AbortGame(const char* reason) override;
    const char* __stdcall GetEngineVersion() override;
    void __stdcall RegisterScriptFunction(const char* name, void* address) override;
    void* __stdcall GetWindowHandle() override;
    void* __stdcall GetDirectDraw2() override;
    void* __stdcall GetBitmapSurface(void* bitmap) override;
    void* __stdcall GetScreen() override;
    void __stdcall RequestEventHook(std::int32_t event) override;
    int __stdcall GetSavedData(char* buffer, std::int32_t size) override;
    void* __stdcall GetVirtualScreen() override;
    void __stdcall DrawText(std::int32_t x, std::int32_t y, std::int32_t font, std::int32_t color, char* text) override;
    void __stdcall GetScreenDimensions(std::int32_t* width, std::int32_t* height, std::int32_t* depth) override;
    unsigned char** __stdcall GetRawBitmapSurface(void* bitmap) override;
    void __stdcall ReleaseBitmapSurface(void* bitmap) override;
    void __stdcall GetMousePosition(std::int32_t* x, std::int32_t* y) override;
    std::int32_t __stdcall GetCurrentRoom() override;
    std::int32_t __stdcall GetNumBackgrounds() override;
    std::int32_t __stdcall GetCurrentBackground() override;
    void* __stdcall GetBackgroundScene(std::int32_t frame) override;
    void __stdcall GetBitmapDimensions(void* bitmap, std::int32_t* width, std::int32_t* height, std::int32_t* depth) override;
    int __stdcall FWrite(void* buffer, std::int32_t length, std::int32_t handle) override;
    int __stdcall FRead(void* buffer, std::int32_t length, std::int32_t handle) override;
    void __stdcall DrawTextWrapped(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t font, std::int32_t color,
                         const char* text) override;
    void __stdcall SetVirtualScreen(void* bitmap) override;
    int __stdcall LookupParserWord(const char* word) override;
    void __stdcall BlitBitmap(std::int32_t x, std::int32_t y, void* bitmap, std::int32_t masked) override;
    void __stdcall PollSystem() override;
    std::int32_t __stdcall GetNumCharacters() override;
    void* __stdcall GetCharacter(std::int32_t index) override;
    void* __stdcall GetGameOptions() override;
    void* __stdcall GetPalette() override;
    void __stdcall SetPalette(std::int32_t start, std::int32_t finish, void* palette) override;
    std::int32_t __stdcall GetPlayerCharacter() override;
    void __stdcall RoomToViewport(std::int32_t* x, std::int32_t* y) override;
    void __stdcall ViewportToRoom(std::int32_t* x, std::int32_t* y) override;
    std::int32_t __stdcall GetNumObjects() override;
    void* __stdcall GetObject(std::int32_t index) override;
    void* __stdcall GetSpriteGraphic(std::int32_t slot) override;
    void* __stdcall CreateBlankBitmap(std::int32_t width, std::int32_t height, std::int32_t depth) override;
    void __stdcall FreeBitmap(void* bitmap) override;
    void* __stdcall GetRoomMask(std::int32_t type) override;
    void* __stdcall GetViewFrame(std::int32_t view, std::int32_t loop, std::int32_t frame) override;
    std::int32_t __stdcall GetWalkbehindBaseline(std::int32_t area) override;
    void* __stdcall GetScriptFunctionAddress(const char* name) override;
    // The graphics driver (interface version 19 and later): "D3D9", as the
    // engine's Direct3D 9 driver answers.
    const char* __stdcall GetGraphicsDriverID() override;
};

class ReplayEditor final : public IAGSEditor {
public:
    ReplayEditor();

    std::string header;        // the text of the last RegisterScriptHeader, copied
    const char* registered = nullptr;
    const char* unregistered = nullptr;

    void* __stdcall GetEditorHandle() override;
    void* __stdcall GetWindowHandle() override;
    void __stdcall RegisterScriptHeader(const char* text) override;
    void __stdcall UnregisterScriptHeader(const char* text) override;
};

}  // namespace pgfx::replay
