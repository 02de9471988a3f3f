/*
 * Plays the engine's and the editor's part for a plug-in: what it registers, hooks or aborts with
 * is kept in public members for the caller to read afterwards, and nearly all other calls give
 * back null, zero or nothing. The live value is gViewport, read by two plain functions that the
 * plug-in finds by name through GetScriptFunctionAddress. They read it at each call, so it must be
 * set before the plug-in runs for a frame, while their addresses stay good throughout.
 */
#include "replay_engine.h"

namespace pgfx::replay {

// Global because the script functions below receive no object to read it from; every ReplayEngine
// therefore shares one viewport.
Viewport gViewport;

namespace {

// The engine's own script functions, called by the plug-in as plain C
// functions with no arguments.
int GetViewportX() { return gViewport.x; }
int GetViewportY() { return gViewport.y; }

}  // namespace

// The version must stay at 19 or more for GetGraphicsDriverID to belong to the interface announced
// here.
ReplayEngine::ReplayEngine() {
    version = 26;
    pluginId = 0;
}

// Returns to the plug-in, which runs on after its abort. A null reason is kept as an empty string,
// so the abort still counts.
void ReplayEngine::AbortGame(const char* reason) { aborts.push_back(reason ? reason : ""); }
const char* ReplayEngine::GetEngineVersion() { return "3.6.0.0"; }
// A name registered twice keeps only its latest address in functions but appears twice in order,
// so the two can differ in size.
void ReplayEngine::RegisterScriptFunction(const char* name, void* address) {
    if (!name) return;
    functions[name] = address;
    order.push_back(name);
}
void* ReplayEngine::GetWindowHandle() { return nullptr; }
void* ReplayEngine::GetDirectDraw2() { return nullptr; }
void* ReplayEngine::GetBitmapSurface(void*) { return nullptr; }
void* ReplayEngine::GetScreen() { return nullptr; }
void ReplayEngine::RequestEventHook(std::int32_t event) { hooks.push_back(event); }
int ReplayEngine::GetSavedData(char*, std::int32_t) { return 0; }
void* ReplayEngine::GetVirtualScreen() { return nullptr; }
void ReplayEngine::DrawText(std::int32_t, std::int32_t, std::int32_t, std::int32_t, char*) {}
void ReplayEngine::GetScreenDimensions(std::int32_t* width, std::int32_t* height, std::int32_t* depth) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (depth) *depth = 32;
}
unsigned char** ReplayEngine::GetRawBitmapSurface(void*) { return nullptr; }
void ReplayEngine::ReleaseBitmapSurface(void*) {}
void ReplayEngine::GetMousePosition(std::int32_t* x, std::int32_t* y) {
    if (x) *x = 0;
    if (y) *y = 0;
}
std::int32_t ReplayEngine::GetCurrentRoom() { return 0; }
std::int32_t ReplayEngine::GetNumBackgrounds() { return 1; }
std::int32_t ReplayEngine::GetCurrentBackground() { return 0; }
void* ReplayEngine::GetBackgroundScene(std::int32_t) { return nullptr; }
void ReplayEngine::GetBitmapDimensions(void*, std::int32_t* width, std::int32_t* height, std::int32_t* depth) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (depth) *depth = 32;
}
int ReplayEngine::FWrite(void*, std::int32_t, std::int32_t) { return 0; }
int ReplayEngine::FRead(void*, std::int32_t, std::int32_t) { return 0; }
void ReplayEngine::DrawTextWrapped(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*) {}
void ReplayEngine::SetVirtualScreen(void*) {}
int ReplayEngine::LookupParserWord(const char*) { return 0; }
void ReplayEngine::BlitBitmap(std::int32_t, std::int32_t, void*, std::int32_t) {}
void ReplayEngine::PollSystem() {}
std::int32_t ReplayEngine::GetNumCharacters() { return 0; }
void* ReplayEngine::GetCharacter(std::int32_t) { return nullptr; }
void* ReplayEngine::GetGameOptions() { return nullptr; }
void* ReplayEngine::GetPalette() { return nullptr; }
void ReplayEngine::SetPalette(std::int32_t, std::int32_t, void*) {}
std::int32_t ReplayEngine::GetPlayerCharacter() { return 0; }
// Coordinates are left as they came, whatever gViewport holds: with the viewport at x 40, a room x
// of 100 stays 100.
void ReplayEngine::RoomToViewport(std::int32_t*, std::int32_t*) {}
void ReplayEngine::ViewportToRoom(std::int32_t*, std::int32_t*) {}
std::int32_t ReplayEngine::GetNumObjects() { return 0; }
void* ReplayEngine::GetObject(std::int32_t) { return nullptr; }
void* ReplayEngine::GetSpriteGraphic(std::int32_t) { return nullptr; }
void* ReplayEngine::CreateBlankBitmap(std::int32_t, std::int32_t, std::int32_t) { return nullptr; }
void ReplayEngine::FreeBitmap(void*) {}
void* ReplayEngine::GetRoomMask(std::int32_t) { return nullptr; }
void* ReplayEngine::GetViewFrame(std::int32_t, std::int32_t, std::int32_t) { return nullptr; }
std::int32_t ReplayEngine::GetWalkbehindBaseline(std::int32_t) { return 0; }
// Matches the exact, case-sensitive name and does not search functions, so the plug-in's own
// registrations are not found here.
void* ReplayEngine::GetScriptFunctionAddress(const char* name) {
    if (!name) return nullptr;
    const std::string wanted = name;
    if (wanted == "GetViewportX") return reinterpret_cast<void*>(&GetViewportX);
    if (wanted == "GetViewportY") return reinterpret_cast<void*>(&GetViewportY);
    return nullptr;
}

const char* ReplayEngine::GetGraphicsDriverID() { return "D3D9"; }

ReplayEditor::ReplayEditor() {
    version = 1;
    pluginId = 0;
}

void* ReplayEditor::GetEditorHandle() { return nullptr; }
void* ReplayEditor::GetWindowHandle() { return nullptr; }
// The pointer is kept for comparing with the one given at unregistration; the copy in header stays
// readable whatever becomes of the plug-in's text.
void ReplayEditor::RegisterScriptHeader(const char* text) {
    registered = text;
    header = text ? text : "";
}
// Stores the address without reading the text, and leaves header as it was.
void ReplayEditor::UnregisterScriptHeader(const char* text) { unregistered = text; }

}  // namespace pgfx::replay
