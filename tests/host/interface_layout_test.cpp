// The slot numbers of the engine and editor interfaces. The plug-in calls
// the engine's methods by their slot; a slot out of place makes a real engine
// run the wrong method. The Windows layout (three extra methods) cannot be
// compiled here, so its slots are counted from the declarations themselves;
// the layout of this build is checked by calling our host through raw slots.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/host_engine.h"

namespace {

// The published engine interface up to the last method the plug-in uses;
// "W:" marks the methods that exist only in Windows builds.
const std::vector<std::string> kEngineMethods = {
    "AbortGame", "GetEngineVersion", "RegisterScriptFunction", "W:GetWindowHandle", "W:GetDirectDraw2",
    "W:GetBitmapSurface", "GetScreen", "RequestEventHook", "GetSavedData", "GetVirtualScreen", "DrawText",
    "GetScreenDimensions", "GetRawBitmapSurface", "ReleaseBitmapSurface", "GetMousePosition", "GetCurrentRoom",
    "GetNumBackgrounds", "GetCurrentBackground", "GetBackgroundScene", "GetBitmapDimensions", "FWrite", "FRead",
    "DrawTextWrapped", "SetVirtualScreen", "LookupParserWord", "BlitBitmap", "PollSystem", "GetNumCharacters",
    "GetCharacter", "GetGameOptions", "GetPalette", "SetPalette", "GetPlayerCharacter", "RoomToViewport",
    "ViewportToRoom", "GetNumObjects", "GetObject", "GetSpriteGraphic", "CreateBlankBitmap", "FreeBitmap",
    "GetRoomMask", "GetViewFrame", "GetWalkbehindBaseline", "GetScriptFunctionAddress"};

// After it, placeholders up to GetGraphicsDriverID (slot 86 on 32-bit
// Windows, 82 elsewhere), then the published methods up to
// GetRenderStageDesc (93 and 87).
std::vector<std::string> EngineMethodsToDriverId() {
    std::vector<std::string> methods = kEngineMethods;
    for (int slot = 41; slot <= 81; ++slot) methods.push_back(slot == 51 ? "MarkRegionDirty" : "Unused" + std::to_string(slot));
    methods.push_back("W:UnusedWindows");
    for (const char* name : {"GetGraphicsDriverID", "IsRunningUnderDebugger", "BreakIntoDebugger",
                             "GetPathToFileInCompiledFolder", "W:GetDirectInputKeyboard", "W:GetDirectInputMouse",
                             "ReplaceFontRenderer", "GetRenderStageDesc"})
        methods.push_back(name);
    return methods;
}

struct Declared {
    std::string name;
    bool windowsOnly;
};

// "AGSIFUNC(type) Name(" gives Name; any other line nothing.
std::string MethodName(const std::string& line) {
    size_t at = line.find("AGSIFUNC(");
    if (at == std::string::npos) return "";
    at = line.find(')', at);
    if (at == std::string::npos) return "";
    at = line.find_first_not_of(' ', at + 1);
    if (at == std::string::npos) return "";
    size_t end = at;
    while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) ++end;
    return end > at && end < line.size() && line[end] == '(' ? line.substr(at, end - at) : "";
}

// The virtual methods of `className` in ags_interface.h, in order, with
// whether each sits inside the header's #ifdef _WIN32 block.
std::vector<Declared> DeclaredMethods(const std::string& className) {
    std::ifstream in(std::string(PGFX_SOURCE_DIR) + "/src/plugin/ags_interface.h");
    std::vector<Declared> methods;
    std::string line;
    bool inClass = false, windowsOnly = false;
    while (std::getline(in, line)) {
        if (line.rfind("class " + className, 0) == 0) inClass = true;
        else if (inClass && line.rfind("};", 0) == 0) break;
        if (!inClass) continue;
        if (line.find("#ifdef _WIN32") != std::string::npos) windowsOnly = true;
        if (line.find("#endif") != std::string::npos) windowsOnly = false;
        std::string name = MethodName(line);
        if (!name.empty()) methods.push_back({name, windowsOnly});
    }
    return methods;
}

int Slot(const std::vector<Declared>& methods, const std::string& name, bool windows) {
    int slot = 0;
    for (const Declared& m : methods) {
        if (m.windowsOnly && !windows) continue;
        if (m.name == name) return slot;
        ++slot;
    }
    return -1;
}

TEST(InterfaceLayout, EngineDeclarationsFollowThePublishedOrder) {
    std::vector<Declared> methods = DeclaredMethods("IAGSEngine");
    const std::vector<std::string> published = EngineMethodsToDriverId();
    ASSERT_EQ(methods.size(), published.size());
    for (size_t i = 0; i < methods.size(); ++i) {
        bool windowsOnly = published[i].rfind("W:", 0) == 0;
        EXPECT_EQ(methods[i].name, windowsOnly ? published[i].substr(2) : published[i]) << "slot " << i;
        EXPECT_EQ(methods[i].windowsOnly, windowsOnly) << methods[i].name;
    }
}

TEST(InterfaceLayout, SlotsOfTheMethodsThePluginCalls) {
    std::vector<Declared> engine = DeclaredMethods("IAGSEngine");
    const struct {
        const char* name;
        int windows, elsewhere;
    } cases[] = {{"AbortGame", 0, 0},
                 {"RegisterScriptFunction", 2, 2},
                 {"RequestEventHook", 7, 4},
                 {"GetScriptFunctionAddress", 43, 40},
                 {"GetVirtualScreen", 9, 6},
                 {"GetScreenDimensions", 11, 8},
                 {"GetRawBitmapSurface", 12, 9},
                 {"ReleaseBitmapSurface", 13, 10},
                 {"GetBitmapDimensions", 19, 16},
                 {"MarkRegionDirty", 54, 51},
                 {"GetGraphicsDriverID", 86, 82},
                 {"GetRenderStageDesc", 93, 87}};
    for (const auto& c : cases) {
        EXPECT_EQ(Slot(engine, c.name, true), c.windows) << c.name;
        EXPECT_EQ(Slot(engine, c.name, false), c.elsewhere) << c.name;
    }
    std::vector<Declared> editor = DeclaredMethods("IAGSEditor");
    ASSERT_EQ(editor.size(), 4u);
    EXPECT_EQ(Slot(editor, "GetEditorHandle", true), 0);
    EXPECT_EQ(Slot(editor, "GetWindowHandle", true), 1);
    EXPECT_EQ(Slot(editor, "RegisterScriptHeader", true), 2);
    EXPECT_EQ(Slot(editor, "UnregisterScriptHeader", true), 3);
}

// The Itanium C++ ABI: the object's first word points at slot 0.
template <typename F>
F SlotOf(const void* object, int slot) {
    void* const* table = *static_cast<void* const* const*>(object);
    return reinterpret_cast<F>(table[slot]);
}

TEST(InterfaceLayout, HostAnswersAtTheSlotsOfThisBuild) {
    pgfx::host::Engine engine;
    int dummy = 0;
    SlotOf<void (*)(IAGSEngine*, const char*)>(&engine, 0)(&engine, "stop");
    SlotOf<void (*)(IAGSEngine*, const char*, void*)>(&engine, 2)(&engine, "F", &dummy);
    SlotOf<void (*)(IAGSEngine*, std::int32_t)>(&engine, 4)(&engine, 64);
    void* found = SlotOf<void* (*)(IAGSEngine*, const char*)>(&engine, 40)(&engine, "F");
    EXPECT_EQ(engine.abortMessages(), std::vector<std::string>{"stop"});
    ASSERT_EQ(engine.registrations().size(), 1u);
    EXPECT_EQ(engine.registrations()[0].address, &dummy);
    EXPECT_EQ(engine.eventRequests(), std::vector<std::int32_t>{64});
    EXPECT_EQ(found, &dummy);
    EXPECT_STREQ(SlotOf<const char* (*)(IAGSEngine*)>(&engine, 82)(&engine), "D3D9");
    engine.SetGraphicsDriverID("OGL");
    EXPECT_STREQ(SlotOf<const char* (*)(IAGSEngine*)>(&engine, 82)(&engine), "OGL");

    pgfx::host::Editor editor;
    const char* header = "import void F();\r\n";
    SlotOf<void (*)(IAGSEditor*, const char*)>(&editor, 2)(&editor, header);
    SlotOf<void (*)(IAGSEditor*, const char*)>(&editor, 3)(&editor, header);
    ASSERT_EQ(editor.registeredHeaders().size(), 1u);
    ASSERT_EQ(editor.unregisteredHeaders().size(), 1u);
    EXPECT_EQ(editor.registeredHeaders()[0].pointer, header);
    EXPECT_EQ(editor.unregisteredHeaders()[0].pointer, header);
    EXPECT_EQ(editor.version, 1);
}

}  // namespace
