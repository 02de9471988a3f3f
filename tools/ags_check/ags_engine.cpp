/*
 * Builds the tables of engine functions, members and global objects with their types. Function
 * declarations are kept as AGS Script text and go through Lex and Parse, while attributes and
 * globals come from two arrays. Build fills the four maps from these, Engine makes them on its
 * first call and hands out that one copy, and SignatureOf turns a parsed function into the form
 * the maps hold.
 */
#include "ags_check/ags_engine.h"

#include <stdexcept>

namespace pgfx::ags {
namespace {

// Declarations as in the engine's script header. A member function is
// written Struct::Name; the checker reaches it as object.Name.
constexpr const char* kFunctions = R"(
import float IntToFloat(int value);
import int FloatToInt(float value, RoundDirection direction = eRoundDown);
import int Random(int max);
import int GetViewportX();
import int GetViewportY();
import void SetViewport(int x, int y);
import void ReleaseViewport();
import void Wait(int waitLoops);
import int WaitKey(int waitLoops);
import void Display(String message, ...);
import void SetNextScreenTransition(TransitionStyle style);
import void SetScreenTransition(TransitionStyle style);
import int GetGameSpeed();
import void SetGameSpeed(int speed);
import bool IsGamePaused();
import void QuitGame(int askFirst);
import void AbortGame(String message, ...);
import bool IsKeyPressed(int key);
import int GetGameParameter(int parameter, int data1 = 0, int data2 = 0, int data3 = 0);
import float Maths::Sin(float radians);
import float Maths::Cos(float radians);
import float Maths::Tan(float radians);
import float Maths::ArcSin(float value);
import float Maths::ArcCos(float value);
import float Maths::ArcTan(float value);
import float Maths::ArcTan2(float y, float x);
import float Maths::Sinh(float radians);
import float Maths::Cosh(float radians);
import float Maths::Tanh(float radians);
import float Maths::Sqrt(float value);
import float Maths::Exp(float value);
import float Maths::Log(float value);
import float Maths::Log10(float value);
import float Maths::RaiseToPower(float base, float exponent);
import float Maths::DegreesToRadians(float degrees);
import float Maths::RadiansToDegrees(float radians);
import void Character::ChangeRoom(int room, int x = -1000, int y = -1000, CharacterDirection direction = 0);
import void Character::Walk(int x, int y, BlockingStyle block = 0, WalkWhere walkWhere = 0);
import void Character::Say(String message, ...);
import void Character::Animate(int loop, int delay, RepeatStyle repeat = 0, BlockingStyle block = 0, Direction direction = 0);
import void Object::SetPosition(int x, int y);
import void Object::Move(int x, int y, int speed, BlockingStyle block = 0, WalkWhere walkWhere = 0);
)";

// One row shape for both arrays below; kGlobals leaves owner empty because a global is keyed by
// its bare name.
struct Attribute {
    const char* owner;
    const char* name;
    const char* type;
};

constexpr Attribute kAttributes[] = {
    {"Maths", "Pi", "float"},
    {"System", "ViewportWidth", "int"},
    {"System", "ViewportHeight", "int"},
    {"System", "ScreenWidth", "int"},
    {"System", "ScreenHeight", "int"},
    {"System", "ColorDepth", "int"},
    {"Screen", "Width", "int"},
    {"Screen", "Height", "int"},
    {"Room", "Width", "int"},
    {"Room", "Height", "int"},
    {"Game", "Camera", "Camera"},
    {"Camera", "X", "int"},
    {"Camera", "Y", "int"},
    {"Camera", "Width", "int"},
    {"Camera", "Height", "int"},
    {"Character", "x", "int"},
    {"Character", "y", "int"},
    {"Character", "z", "int"},
    {"Character", "Room", "int"},
    {"Character", "ID", "int"},
    {"Character", "Loop", "int"},
    {"Character", "Frame", "int"},
    {"Character", "Moving", "bool"},
    {"Object", "X", "int"},
    {"Object", "Y", "int"},
    {"Object", "Visible", "bool"},
    {"Mouse", "x", "int"},
    {"Mouse", "y", "int"},
};

// Static structs stand here under their own name, so Maths.Pi can be resolved in the same two
// steps as player.x: name to type, then type and member to attribute.
constexpr Attribute kGlobals[] = {
    {"", "player", "Character"}, {"", "mouse", "Mouse"}, {"", "Maths", "Maths"},   {"", "System", "System"},
    {"", "Game", "Game"},        {"", "Room", "Room"},   {"", "Screen", "Screen"},
};

EngineApi Build() {
    EngineApi api;
    Lexed lexed = Lex(kFunctions);
    ParseOutcome parsed = Parse(lexed.tokens, false);
    // The text is compiled in, so a failure here means kFunctions itself is wrong, not a user's
    // script.
    if (!parsed.ok) throw std::logic_error("the engine table does not parse: " + parsed.error.message);
    for (const Function& f : parsed.script.functions) {
        Signature s = SignatureOf(f);
        // Method keys join struct and member with a dot, as a call is written, although the
        // signature's own name keeps the double colon: Maths::Sin is stored under Maths.Sin.
        if (f.structName.empty()) api.functions[f.name] = std::move(s);
        else api.methods[f.structName + "." + f.name] = std::move(s);
    }
    for (const Attribute& a : kAttributes) api.attributes[std::string(a.owner) + "." + a.name] = TypeOfName(a.type);
    for (const Attribute& g : kGlobals) api.globals[g.name] = TypeOfName(g.type);
    return api;
}

}  // namespace

Signature SignatureOf(const Function& f) {
    Signature s;
    s.name = f.structName.empty() ? f.name : f.structName + "::" + f.name;
    s.result = f.result;
    s.params = f.params;
    s.variadic = f.variadic;
    // Character::ChangeRoom has four parameters, three with defaults, so required becomes 1. The
    // "..." of a variadic function is only a flag and adds nothing to the count.
    for (const Parameter& p : f.params)
        if (!p.hasDefault) ++s.required;
    // A function without a result type shows the word function in its place. Defaults are left out
    // of the text, so Random reads "int Random(int max)".
    s.declaration = (f.result.name.empty() ? std::string("function") : f.result.name) + " " + s.name + "(";
    for (size_t i = 0; i < f.params.size(); ++i) {
        if (i) s.declaration += ", ";
        s.declaration += f.params[i].type.name;
        if (!f.params[i].name.empty()) s.declaration += " " + f.params[i].name;
    }
    if (f.variadic) s.declaration += f.params.empty() ? "..." : ", ...";
    s.declaration += ")";
    return s;
}

const EngineApi& Engine() {
    // A function-local static is built once, even with several threads, and the reference stays
    // valid until the program ends. If Build throws, the next call tries again.
    static const EngineApi api = Build();
    return api;
}

}  // namespace pgfx::ags
