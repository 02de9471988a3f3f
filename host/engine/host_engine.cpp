#include "engine/host_engine.h"

#include <cstring>

namespace pgfx::host {

namespace {

// GetViewportX/GetViewportY are plain C functions without context, as the
// engine's own script functions are; they answer for this engine.
Engine* gViewportEngine = nullptr;

int HostGetViewportX() { return gViewportEngine ? gViewportEngine->viewportX() : 0; }
int HostGetViewportY() { return gViewportEngine ? gViewportEngine->viewportY() : 0; }

std::string TextOf(const char* text) { return text ? text : ""; }

}  // namespace

Engine::Engine(int interfaceVersion) {
    version = interfaceVersion;
    pluginId = 1;
    gViewportEngine = this;
}

Engine::~Engine() {
    if (gViewportEngine == this) gViewportEngine = nullptr;
}

void* Engine::Registered(std::string_view name) const {
    for (auto it = registrations_.rbegin(); it != registrations_.rend(); ++it)
        if (it->name == name) return it->address;
    return nullptr;
}

void Engine::SetViewport(int x, int y) {
    viewportX_ = x;
    viewportY_ = y;
}

// The real engine does not return from AbortGame; ours records the message
// and returns, so that a test can see what follows.
void Engine::AbortGame(const char* reason) { abortMessages_.push_back(TextOf(reason)); }

const char* Engine::GetEngineVersion() { return "3.6.1.0"; }

void Engine::RegisterScriptFunction(const char* name, void* address) {
    registrations_.push_back({TextOf(name), address});
}

#ifdef _WIN32
void* Engine::GetWindowHandle() { return nullptr; }
void* Engine::GetDirectDraw2() { return nullptr; }
void* Engine::GetBitmapSurface(void*) { return nullptr; }
#endif

// Only the Software driver has a screen in memory; the engine quits the
// game when a plug-in asks for one under another driver.
void* Engine::GetScreen() {
    if (driverId_ != ags::kSoftwareDriverId) {
        AbortGame("!This plugin requires software graphics driver.");
        return nullptr;
    }
    return screen_;
}

StageScreen* Engine::Stage() {
    if (!stageSource_) return stage_;
    if (!sourced_) sourced_ = stageSource_();
    return sourced_;
}

bool Engine::IsBitmapOfOurs(void* bitmap) {
    return bitmap != nullptr && (bitmap == Stage() || bitmap == screen_);
}

void Engine::RequestEventHook(std::int32_t event) { eventRequests_.push_back(event); }

int Engine::GetSavedData(char*, std::int32_t) { return 0; }
// The engine counts the screen as drawn into once a plug-in asks for it.
void* Engine::GetVirtualScreen() {
    StageScreen* stage = Stage();
    if (!stage) return nullptr;
    stage->asked = true;
    return stage;
}
void Engine::DrawText(std::int32_t, std::int32_t, std::int32_t, std::int32_t, char*) {}

void Engine::GetScreenDimensions(std::int32_t* width, std::int32_t* height, std::int32_t* depth) {
    if (width) *width = screenWidth_;
    if (height) *height = screenHeight_;
    if (depth) *depth = screenDepth_;
}

// Only the stage screen is a bitmap of ours; the engine would crash on any
// other pointer, our stand-in answers null.
unsigned char** Engine::GetRawBitmapSurface(void* bitmap) {
    if (!IsBitmapOfOurs(bitmap)) return nullptr;
    auto* screen = static_cast<StageScreen*>(bitmap);
    // The engine counts its virtual screen as drawn into once its rows are taken.
    if (screen == Stage()) screen->asked = true;
    ++screen->rowsTaken;
    return screen->Rows();
}

void Engine::ReleaseBitmapSurface(void* bitmap) {
    if (IsBitmapOfOurs(bitmap)) ++static_cast<StageScreen*>(bitmap)->rowsGivenBack;
}

// The engine marks the region on its screen, whichever bitmap was drawn into.
void Engine::MarkRegionDirty(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    if (StageScreen* stage = Stage()) stage->dirty.push_back({left, top, right, bottom});
}

void Engine::GetMousePosition(std::int32_t* x, std::int32_t* y) {
    if (x) *x = 0;
    if (y) *y = 0;
}

std::int32_t Engine::GetCurrentRoom() { return 0; }
std::int32_t Engine::GetNumBackgrounds() { return 1; }
std::int32_t Engine::GetCurrentBackground() { return 0; }
void* Engine::GetBackgroundScene(std::int32_t) { return nullptr; }

void Engine::GetBitmapDimensions(void* bitmap, std::int32_t* width, std::int32_t* height, std::int32_t* depth) {
    const StageScreen* screen = IsBitmapOfOurs(bitmap) ? static_cast<StageScreen*>(bitmap) : nullptr;
    if (width) *width = screen ? screen->width() : 0;
    if (height) *height = screen ? screen->height() : 0;
    if (depth) *depth = screen ? screen->depth() : 0;
}

int Engine::FWrite(void*, std::int32_t, std::int32_t) { return 0; }
int Engine::FRead(void*, std::int32_t, std::int32_t) { return 0; }
void Engine::DrawTextWrapped(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*) {}
void Engine::SetVirtualScreen(void*) {}
int Engine::LookupParserWord(const char*) { return 0; }
void Engine::BlitBitmap(std::int32_t, std::int32_t, void*, std::int32_t) {}
void Engine::PollSystem() {}
std::int32_t Engine::GetNumCharacters() { return 0; }
void* Engine::GetCharacter(std::int32_t) { return nullptr; }
void* Engine::GetGameOptions() { return nullptr; }
void* Engine::GetPalette() { return nullptr; }
void Engine::SetPalette(std::int32_t, std::int32_t, void*) {}
std::int32_t Engine::GetPlayerCharacter() { return 0; }

// Either pointer may be null, as in the engine.
void Engine::RoomToViewport(std::int32_t* x, std::int32_t* y) {
    std::int32_t px = x ? *x : 0, py = y ? *y : 0;
    if (roomToScreen_) roomToScreen_(px, py);
    else px -= viewportX_, py -= viewportY_;
    if (x) *x = px;
    if (y) *y = py;
}

void Engine::ViewportToRoom(std::int32_t* x, std::int32_t* y) {
    std::int32_t px = x ? *x : 0, py = y ? *y : 0;
    if (screenToRoom_) screenToRoom_(px, py);
    else px += viewportX_, py += viewportY_;
    if (x) *x = px;
    if (y) *y = py;
}

std::int32_t Engine::GetNumObjects() { return 0; }
void* Engine::GetObject(std::int32_t) { return nullptr; }
void* Engine::GetSpriteGraphic(std::int32_t) { return nullptr; }
void* Engine::CreateBlankBitmap(std::int32_t, std::int32_t, std::int32_t) { return nullptr; }
void Engine::FreeBitmap(void*) {}
void* Engine::GetRoomMask(std::int32_t) { return nullptr; }
void* Engine::GetViewFrame(std::int32_t, std::int32_t, std::int32_t) { return nullptr; }
std::int32_t Engine::GetWalkbehindBaseline(std::int32_t) { return 0; }

// The engine's own functions first, then whatever plug-ins registered;
// null for a name nobody defines.
void* Engine::GetScriptFunctionAddress(const char* name) {
    std::string wanted = TextOf(name);
    lookups_.push_back(wanted);
    if (offersViewport_ && wanted == "GetViewportX") return reinterpret_cast<void*>(&HostGetViewportX);
    if (offersViewport_ && wanted == "GetViewportY") return reinterpret_cast<void*>(&HostGetViewportY);
    return Registered(wanted);
}

const char* Engine::GetGraphicsDriverID() { return driverId_.empty() ? nullptr : driverId_.c_str(); }

void Engine::SetStageMatrices(const D3DMATRIX& world, const D3DMATRIX& view, const D3DMATRIX& projection) {
    std::memcpy(stageMatrices_.WorldMatrix, &world, sizeof stageMatrices_.WorldMatrix);
    std::memcpy(stageMatrices_.ViewMatrix, &view, sizeof stageMatrices_.ViewMatrix);
    std::memcpy(stageMatrices_.ProjMatrix, &projection, sizeof stageMatrices_.ProjMatrix);
}

// As the engine answers: nothing for a description of an older version.
void Engine::GetRenderStageDesc(ags::AGSRenderStageDesc* desc) {
    ++stageRequests_;
    if (!desc) return;
    stageRequestVersion_ = desc->Version;
    if (desc->Version >= ags::kRenderStageVersion) desc->Matrixes = stageMatrices_;
}

Editor::Editor(int interfaceVersion) {
    version = interfaceVersion;
    pluginId = 1;
}

void* Editor::GetEditorHandle() { return nullptr; }
void* Editor::GetWindowHandle() { return nullptr; }

void Editor::RegisterScriptHeader(const char* header) { registered_.push_back({header, TextOf(header)}); }
void Editor::UnregisterScriptHeader(const char* header) { unregistered_.push_back({header, TextOf(header)}); }

}  // namespace pgfx::host
