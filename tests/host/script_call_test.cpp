// Declarations from the script header, and calls made the way the engine
// makes them: every argument pointer-wide, floats as their bits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/script_call.h"
#include "engine/script_declarations.h"

namespace {

using namespace pgfx::host;

// Covers the script-call layer from declaration text to native call. ParseScriptDeclaration and
// ParseScriptHeader turn import lines into ScriptDeclaration records, and CallScriptFunction
// checks a list of ScriptValue arguments against such a record before it calls through a plain
// address. The call tests parse their declaration first, because its types decide how arguments
// are checked and how the result is read. Their handlers are local functions with pointer-wide
// parameters; two of them leave what happened in the globals gSlots, gText and gCalls, which the
// test reads after the call.
TEST(ScriptDeclarations, ParsesResultNameAndTypedParameters) {
    ScriptDeclaration d;
    std::string error;
    ASSERT_TRUE(ParseScriptDeclaration(
        "import void VELT_GRAPHICS_FullScreenFadeOut_2(int Time, float BackSpeed, bool On, String TextureFilename);", d,
        &error))
        << error;
    EXPECT_EQ(d.name, "VELT_GRAPHICS_FullScreenFadeOut_2");
    EXPECT_EQ(d.result, ScriptType::Void);
    // Fatal on a wrong count, because the lines below index parameters 1 and 3.
    ASSERT_EQ(d.parameters.size(), 4u);
    EXPECT_EQ(d.parameters[1].type, ScriptType::Float);
    EXPECT_EQ(d.parameters[1].name, "BackSpeed");
    EXPECT_EQ(d.parameters[3].type, ScriptType::String);
    EXPECT_EQ(d.ParameterList(), "int Time, float BackSpeed, bool On, String TextureFilename");

    // The same record is parsed into again on purpose: the four parameters of the first line must
    // be gone afterwards, not added to.
    ASSERT_TRUE(ParseScriptDeclaration("import bool F();", d, &error)) << error;
    EXPECT_EQ(d.result, ScriptType::Bool);
    EXPECT_TRUE(d.parameters.empty());
}

TEST(ScriptDeclarations, RejectsWhatTheEngineCouldNotCall) {
    // Each line breaks one rule, and why is a fragment of the message that rule must give, so a
    // line refused for a different reason still fails the test. The last line has ten parameters,
    // one over the limit of nine.
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"void F();", "import"},
        {"import void F()", "';'"},
        {"import void F;", "parentheses"},
        {"import float F();", "result type"},
        {"import void F(double x);", "parameter type"},
        {"import void F(int);", "not \"<type> <name>\""},
        {"import void F(int a,);", "empty parameter"},
        {"import void F(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j);", "more than 9"},
    };
    for (const auto& c : cases) {
        ScriptDeclaration d;
        std::string error;
        EXPECT_FALSE(ParseScriptDeclaration(c.line, d, &error)) << c.line;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.line << ": " << error;
    }
    std::vector<ScriptDeclaration> all;
    std::string error;
    EXPECT_FALSE(ParseScriptHeader("import void A();\r\n\r\nimport void B(;\r\n", all, &error));
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
}

// What a handler of nine arguments received, slot by slot.
std::intptr_t gSlots[9];
// A copy of the text, made while the handler runs, so the check does not depend on how long the
// passed pointer stays valid.
std::string gText;

// Nine parameters are the most a declaration may have, and more than the x64 calling conventions
// pass in registers, so arguments on the stack are covered too.
std::intptr_t Record9(std::intptr_t a, std::intptr_t b, std::intptr_t c, std::intptr_t d, std::intptr_t e,
                      std::intptr_t f, std::intptr_t g, std::intptr_t h, std::intptr_t i) {
    std::intptr_t all[9] = {a, b, c, d, e, f, g, h, i};
    std::memcpy(gSlots, all, sizeof all);
    // Only the fourth argument is read as a pointer, so a declaration used with this handler needs
    // its String in that place.
    gText = reinterpret_cast<const char*>(d);
    // Garbage above the low 32 bits: the engine reads only those.
    return static_cast<std::intptr_t>(0x1234567800000000LL | 42);
}

TEST(ScriptCall, ArgumentsArrivePointerWideAndTheResultIsItsLow32Bits) {
    ScriptDeclaration d;
    ASSERT_TRUE(ParseScriptDeclaration(
        "import int F(int a, float b, bool c, String d, float e, int f, int g, int h, bool i);", d, nullptr));
    std::vector<ScriptValue> arguments = {ScriptValue::Int(-5),          ScriptValue::Float(1.5f),
                                          ScriptValue::Bool(true),       ScriptValue::String("Smoke.tga"),
                                          ScriptValue::Float(-2.0f),     ScriptValue::Int(INT32_MIN),
                                          ScriptValue::Int(7),           ScriptValue::Int(8),
                                          ScriptValue::Bool(false)};
    ScriptValue result;
    std::string error;
    ASSERT_TRUE(CallScriptFunction(reinterpret_cast<void*>(&Record9), d, arguments, result, &error)) << error;
    EXPECT_EQ(gSlots[0], -5);                                         // ints sign-extended
    EXPECT_EQ(gSlots[1], 0x3FC00000);                                 // 1.5f's bits
    EXPECT_EQ(gSlots[2], 1);
    EXPECT_EQ(gText, "Smoke.tga");
    EXPECT_EQ(gSlots[4], static_cast<std::intptr_t>(0xC0000000u));   // -2.0f zero-extended, not sign-extended
    // The smallest int keeps its sign when widened: with 64-bit pointers the slot holds
    // 0xFFFFFFFF80000000.
    EXPECT_EQ(gSlots[5], static_cast<std::intptr_t>(INT32_MIN));
    EXPECT_EQ(gSlots[8], 0);
    EXPECT_EQ(result.type, ScriptType::Int);
    // Record9 returns 0x12345678 in the upper half where pointers have 64 bits; 42 shows that this
    // half was dropped.
    EXPECT_EQ(result.integer, 42);
}

// Hands its argument straight back, so a test chooses the raw result through the int it passes.
std::intptr_t ReturnArgument(std::intptr_t value) { return value; }

TEST(ScriptCall, BoolResultsAreAnyNonZeroLow32Bits) {
    ScriptDeclaration d;
    ASSERT_TRUE(ParseScriptDeclaration("import bool F(int x);", d, nullptr));
    // 2 and -1 are here because a comparison with 1 would take them for false.
    const struct {
        std::int32_t returned;
        bool expected;
    } cases[] = {{0, false}, {1, true}, {2, true}, {-1, true}};
    for (const auto& c : cases) {
        ScriptValue result;
        ASSERT_TRUE(CallScriptFunction(reinterpret_cast<void*>(&ReturnArgument), d, {ScriptValue::Int(c.returned)},
                                       result, nullptr));
        EXPECT_EQ(result.type, ScriptType::Bool);
        EXPECT_EQ(result.integer != 0, c.expected) << c.returned;
        EXPECT_EQ(result.integer, c.returned) << "kept as read, for recordings";
    }
}

// Stays 0 unless a refused call reaches Count after all; no other test here uses it.
int gCalls = 0;
std::intptr_t Count(std::intptr_t) { return ++gCalls; }

TEST(ScriptCall, MismatchedArgumentsAreRefusedWithoutCalling) {
    ScriptDeclaration d;
    ASSERT_TRUE(ParseScriptDeclaration("import void F(float x);", d, nullptr));
    ScriptValue result;
    std::string error;
    // No value for one declared parameter: the count is checked, and the message repeats the
    // parameter list from the declaration.
    EXPECT_FALSE(CallScriptFunction(reinterpret_cast<void*>(&Count), d, {}, result, &error));
    EXPECT_NE(error.find("F expects 1 argument (float x), got 0"), std::string::npos) << error;
    // An int is not converted to the float the declaration asks for. The message numbers arguments
    // from 1.
    EXPECT_FALSE(CallScriptFunction(reinterpret_cast<void*>(&Count), d, {ScriptValue::Int(1)}, result, &error));
    EXPECT_NE(error.find("argument 1 (x) must be float, got int"), std::string::npos) << error;
    ScriptDeclaration none;
    ASSERT_TRUE(ParseScriptDeclaration("import int G();", none, nullptr));
    EXPECT_FALSE(CallScriptFunction(reinterpret_cast<void*>(&Count), none, {ScriptValue::Int(1)}, result, &error));
    // Compared whole, since a function without parameters has its own wording with no list in
    // brackets.
    EXPECT_EQ(error, "G expects no arguments, got 1");
    EXPECT_EQ(gCalls, 0);
}

}  // namespace
