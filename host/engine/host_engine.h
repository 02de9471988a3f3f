// Our implementations of the engine's and the editor's plug-in interfaces.
// They record what the plug-in does with them (registrations, event
// requests, look-ups, aborts, script headers) and answer the rest harmlessly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pgfx_platform.h"
#include "plugin/ags_interface.h"
#include "engine/stage_screen.h"

namespace pgfx::host {

class Engine final : public IAGSEngine {
public:
    static constexpr int kDefaultVersion = 24;

    struct Registration {
        std::string name;
        void* address;
    };

    // The newest engine made answers GetViewportX and GetViewportY; only one
    // engine at a time can (the functions take no context), the newest made.
    explicit Engine(int interfaceVersion = kDefaultVersion);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const std::vector<Registration>& registrations() const { return registrations_; }
    const std::vector<std::int32_t>& eventRequests() const { return eventRequests_; }
    const std::vector<std::string>& lookups() const { return lookups_; }
    const std::vector<std::string>& abortMessages() const { return abortMessages_; }
    // The address registered under `name` (the latest, if registered twice).
    void* Registered(std::string_view name) const;

    // The room viewport that GetViewportX/GetViewportY report, in game pixels.
    void SetViewport(int x, int y);
    int viewportX() const { return viewportX_; }
    int viewportY() const { return viewportY_; }
    // Newest engines no longer offer the two functions: look-ups then give null.
    void SetOffersViewportFunctions(bool offers) { offersViewport_ = offers; }

    void SetScreenSize(int width, int height) { screenWidth_ = width, screenHeight_ = height; }
    // The game's colour depth GetScreenDimensions reports (32 unless set).
    void SetScreenDepth(int depth) { screenDepth_ = depth; }
    // What GetGraphicsDriverID answers: "D3D9" unless a test names another
    // driver ("OGL", "D3D11"); an empty text answers null.
    void SetGraphicsDriverID(std::string id) { driverId_ = std::move(id); }
    // The bitmap GetVirtualScreen hands out from now on; null (outside a
    // drawing event) hands out none. Not owned.
    void SetStageScreen(StageScreen* screen) { stage_ = screen; }
    StageScreen* stageScreen() const { return stage_; }
    // Or a source that makes the event's virtual screen when the plug-in
    // first asks for it (and not at all when it does not): a host's
    // drawing event sets one for the event's length. Null: SetStageScreen's.
    void SetStageSource(std::function<StageScreen*()> source) {
        stageSource_ = std::move(source);
        sourced_ = nullptr;
    }
    // The Software driver's whole picture, which GetScreen hands out (under
    // the other drivers the engine ends the game instead). Not owned.
    void SetScreenBitmap(StageScreen* screen) { screen_ = screen; }
    // How screen points and room points convert (RoomToViewport,
    // ViewportToRoom): the engine's through its primary viewport, and for
    // screen points through the viewport on top there. Unset: the screen
    // is the room moved by the viewport SetViewport gave.
    using PointMap = std::function<void(std::int32_t& x, std::int32_t& y)>;
    void SetPointMaps(PointMap roomToScreen, PointMap screenToRoom) {
        roomToScreen_ = std::move(roomToScreen), screenToRoom_ = std::move(screenToRoom);
    }
    // The matrices of the batch being drawn, which GetRenderStageDesc hands
    // over (engines of interface 25 and later): world, view and projection,
    // Direct3D's row-major layout. Zero until set.
    void SetStageMatrices(const D3DMATRIX& world, const D3DMATRIX& view, const D3DMATRIX& projection);
    // How many times the plug-in asked for them, and the Version it set last.
    int stageRequests() const { return stageRequests_; }
    int stageRequestVersion() const { return stageRequestVersion_; }

    AGSIFUNC(void) AbortGame(const char* reason) override;
    AGSIFUNC(const char*) GetEngineVersion() override;
    AGSIFUNC(void) RegisterScriptFunction(const char* name, void* address) override;
#ifdef _WIN32
    AGSIFUNC(void*) GetWindowHandle() override;
    AGSIFUNC(void*) GetDirectDraw2() override;
    AGSIFUNC(void*) GetBitmapSurface(void* bitmap) override;
#endif
    AGSIFUNC(void*) GetScreen() override;
    AGSIFUNC(void) RequestEventHook(std::int32_t event) override;
    AGSIFUNC(int) GetSavedData(char* buffer, std::int32_t size) override;
    AGSIFUNC(void*) GetVirtualScreen() override;
    AGSIFUNC(void) DrawText(std::int32_t x, std::int32_t y, std::int32_t font, std::int32_t color, char* text) override;
    AGSIFUNC(void) GetScreenDimensions(std::int32_t* width, std::int32_t* height, std::int32_t* depth) override;
    AGSIFUNC(unsigned char**) GetRawBitmapSurface(void* bitmap) override;
    AGSIFUNC(void) ReleaseBitmapSurface(void* bitmap) override;
    AGSIFUNC(void) GetMousePosition(std::int32_t* x, std::int32_t* y) override;
    AGSIFUNC(std::int32_t) GetCurrentRoom() override;
    AGSIFUNC(std::int32_t) GetNumBackgrounds() override;
    AGSIFUNC(std::int32_t) GetCurrentBackground() override;
    AGSIFUNC(void*) GetBackgroundScene(std::int32_t frame) override;
    AGSIFUNC(void) GetBitmapDimensions(void* bitmap, std::int32_t* width, std::int32_t* height, std::int32_t* depth) override;
    AGSIFUNC(int) FWrite(void* buffer, std::int32_t length, std::int32_t handle) override;
    AGSIFUNC(int) FRead(void* buffer, std::int32_t length, std::int32_t handle) override;
    AGSIFUNC(void) DrawTextWrapped(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t font,
                                   std::int32_t color, const char* text) override;
    AGSIFUNC(void) SetVirtualScreen(void* bitmap) override;
    AGSIFUNC(int) LookupParserWord(const char* word) override;
    AGSIFUNC(void) BlitBitmap(std::int32_t x, std::int32_t y, void* bitmap, std::int32_t masked) override;
    AGSIFUNC(void) PollSystem() override;
    AGSIFUNC(std::int32_t) GetNumCharacters() override;
    AGSIFUNC(void*) GetCharacter(std::int32_t index) override;
    AGSIFUNC(void*) GetGameOptions() override;
    AGSIFUNC(void*) GetPalette() override;
    AGSIFUNC(void) SetPalette(std::int32_t start, std::int32_t finish, void* palette) override;
    AGSIFUNC(std::int32_t) GetPlayerCharacter() override;
    AGSIFUNC(void) RoomToViewport(std::int32_t* x, std::int32_t* y) override;
    AGSIFUNC(void) ViewportToRoom(std::int32_t* x, std::int32_t* y) override;
    AGSIFUNC(std::int32_t) GetNumObjects() override;
    AGSIFUNC(void*) GetObject(std::int32_t index) override;
    AGSIFUNC(void*) GetSpriteGraphic(std::int32_t slot) override;
    AGSIFUNC(void*) CreateBlankBitmap(std::int32_t width, std::int32_t height, std::int32_t depth) override;
    AGSIFUNC(void) FreeBitmap(void* bitmap) override;
    AGSIFUNC(void*) GetRoomMask(std::int32_t type) override;
    AGSIFUNC(void*) GetViewFrame(std::int32_t view, std::int32_t loop, std::int32_t frame) override;
    AGSIFUNC(std::int32_t) GetWalkbehindBaseline(std::int32_t area) override;
    AGSIFUNC(void*) GetScriptFunctionAddress(const char* name) override;
    AGSIFUNC(void) MarkRegionDirty(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override;
    AGSIFUNC(const char*) GetGraphicsDriverID() override;
    AGSIFUNC(void) GetRenderStageDesc(ags::AGSRenderStageDesc* desc) override;

private:
    std::vector<Registration> registrations_;
    std::vector<std::int32_t> eventRequests_;
    std::vector<std::string> lookups_;
    std::vector<std::string> abortMessages_;
    int viewportX_ = 0;
    int viewportY_ = 0;
    bool offersViewport_ = true;
    int screenWidth_ = 640;
    int screenHeight_ = 480;
    int screenDepth_ = 32;
    std::string driverId_ = ags::kDirect3D9DriverId;
    // The screen being handed out now: SetStageScreen's, or the source's
    // once asked; and the Software driver's picture.
    StageScreen* Stage();
    bool IsBitmapOfOurs(void* bitmap);
    StageScreen* stage_ = nullptr;
    std::function<StageScreen*()> stageSource_;
    StageScreen* sourced_ = nullptr;
    StageScreen* screen_ = nullptr;
    PointMap roomToScreen_, screenToRoom_;
    ags::AGSRenderMatrixes stageMatrices_ = {};
    int stageRequests_ = 0;
    int stageRequestVersion_ = 0;
};

class Editor final : public IAGSEditor {
public:
    static constexpr int kDefaultVersion = 1;

    struct HeaderRecord {
        const char* pointer;  // as the plug-in handed it over
        std::string text;     // copied at the time of the call
    };

    explicit Editor(int interfaceVersion = kDefaultVersion);

    const std::vector<HeaderRecord>& registeredHeaders() const { return registered_; }
    const std::vector<HeaderRecord>& unregisteredHeaders() const { return unregistered_; }

    AGSIFUNC(void*) GetEditorHandle() override;
    AGSIFUNC(void*) GetWindowHandle() override;
    AGSIFUNC(void) RegisterScriptHeader(const char* header) override;
    AGSIFUNC(void) UnregisterScriptHeader(const char* header) override;

private:
    std::vector<HeaderRecord> registered_;
    std::vector<HeaderRecord> unregistered_;
};

}  // namespace pgfx::host
