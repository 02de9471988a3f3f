/*
 * Writes the source of an AGS script that plays a baked effect from its sprite sheet. ScriptName
 * turns the scene's name into the prefix of the script's identifiers, and BakedEffectScript
 * appends the text in order: instructions as comments, the sizes as macros, the playing state,
 * then the functions that load, restart and step the effect. The generated functions share that
 * state: loading fills the frames, and each request for a graphic also moves the position on.
 */
#include "agsfx/output/bake_script.h"

#include <cctype>
#include <cstdio>

namespace agsfx {

namespace {

// For numbers in the generated code, where a float literal needs its decimal point. Trailing zeros
// go, but one digit stays after the point: 40 gives "40.0" and 29.97 gives "29.97".
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string s = text;
    while (s.size() > 1 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
    return s;
}

// For prose: "40", "29.97".
std::string Plain(double value) {
    char text[32];
    // Six significant digits without trailing zeros, so 1000 / 29.97 reads "33.3667". A whole
    // number loses its point, which is why code uses Number instead.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Text from outside (the command line, the scene's file name) inside a
// comment: a line break there would end the comment and make the rest of
// the text code of the script, so control characters become spaces.
std::string CommentText(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}

// The reserve is only a guess of one line break in 30 characters; the string grows if there are
// more. A '\r' already standing before a '\n' would be doubled.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 30);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

// Makes a valid identifier: "camp-fire" becomes "Camp_fire", "3d glow" becomes "Fx3d_glow" and an
// empty name "Fx". Different scenes can share a result, as "a-b" and "a_b" both give "A_b".
std::string ScriptName(const std::string& scene) {
    std::string name;
    for (char c : scene) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) name = "Fx" + name;
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// Needs at least one frame, since the first and last are read unchecked, and a frame rate above
// zero, since durations divide by it.
std::string BakedEffectScript(const BakedEffect& e) {
    const std::string N = ScriptName(e.scene), M = Upper(N);
    const int count = static_cast<int>(e.frames.size());
    const std::string first = std::to_string(e.frames.front()), last = std::to_string(e.frames.back());
    const std::string units = e.nativePixels ? "the game's native pixels" : "the scene's back-buffer pixels";
    const double seconds = count / e.framesPerSecond;
    char frameName[32];
    std::snprintf(frameName, sizeof frameName, "frame_%04d.png", e.frames.front());
    // The first name is saved before the buffer is used again for the last; frames 10 to 69 end up
    // as "frame_0010.png ... frame_0069.png".
    std::string lastName = frameName;
    std::snprintf(frameName, sizeof frameName, "frame_%04d.png", e.frames.back());
    lastName = std::string(lastName) + " ... " + frameName;

    std::string s;
    const std::string scene = CommentText(e.scene);
    s += "// " + scene + "_baked.asc: the effect of " + scene + ".lua as sprites, baked by agsfx " + e.version +
         ":\n";
    s += "//   " + CommentText(e.commandLine) + "\n";
    s += "// " + (count == 1 ? "1 frame (the scene's frame " + first + ")"
                          : std::to_string(count) + " frames (the scene's frames " + first + " to " + last + ")") +
         " of " + std::to_string(e.cellWidth) + "x" + std::to_string(e.cellHeight) + " pixels, " + Plain(e.framesPerSecond) +
         " a second (" + Plain(seconds) + " s), in straight alpha.\n";
    s += "// They need no plug-in: they play on every driver and system AGS runs on.\n";
    s += "//\n";
    s += "// " + e.sheetFile + " holds them in " + std::to_string(e.columns) + " columns and " +
         std::to_string(e.rows) + " rows of " + std::to_string(e.cellWidth) + "x" + std::to_string(e.cellHeight) +
         " cells, without gaps, left to right\n";
    s += "// and top to bottom. Import it into the sprite manager as one sprite with its alpha channel\n";
    s += "// (\"Import alpha channel\"; the game must be 32-bit colour), and note its sprite number.\n";
    s += "// Put this script in a room (or a script module, with the three imports below in its header)\n";
    s += "// and, for an object oEffect:\n";
    s += "//\n";
    s += "//   function room_Load() { " + N + "_Load(SPRITE_NUMBER_OF_THE_SHEET); }  // \"Enters room before fade-in\"\n";
    s += "//   function repeatedly_execute_always() { oEffect.Graphic = " + N + "_Graphic(); }\n";
    s += "//\n";
    s += "// The frames' top-left corner was at (" + std::to_string(e.x) + ", " + std::to_string(e.y) + ") in " +
         units + "; an object stands on its\n";
    // An object's y is its bottom edge, so the cell height is added: a top at 50 with cells 80
    // high gives y 130.
    s += "// bottom-left corner, so at x " + std::to_string(e.x) + ", y " + std::to_string(e.y + e.cellHeight) +
         " it covers what the live effect covered. A GUI button's\n";
    s += "// NormalGraphic or an overlay takes " + N + "_Graphic() the same way.\n";
    s += "//\n";
    s += "// Or import the frames themselves (" + lastName + ") as sprites, in that order,\n";
    s += "// into a view loop and animate it; each frame lasts " + Plain(1000.0 / e.framesPerSecond) +
         " ms, which at a game speed of " + Plain(e.framesPerSecond) + " is one game loop.\n";
    s += "//\n";
    s += "// In a module's header:\n";
    s += "//   import void " + N + "_Load(int sheetSprite);\n";
    s += "//   import void " + N + "_Restart(bool once);\n";
    s += "//   import int " + N + "_Graphic();\n";
    s += "\n";
    // Macros, because the size of the script's global array must be a constant.
    s += "#define " + M + "_FRAMES " + std::to_string(count) + "\n";
    s += "#define " + M + "_WIDTH " + std::to_string(e.cellWidth) + "\n";
    s += "#define " + M + "_HEIGHT " + std::to_string(e.cellHeight) + "\n";
    s += "#define " + M + "_COLUMNS " + std::to_string(e.columns) + "\n";
    // AGS Script does not turn an int into a float by itself, so the rate must be written as a
    // float for the division in _Graphic.
    s += "#define " + M + "_RATE " + Number(e.framesPerSecond) + "\n";
    s += "\n";
    // Global pointers keep the dynamic sprites alive between calls; AGS frees one that nothing
    // refers to. Their null start is how _Graphic knows that nothing is loaded.
    s += "DynamicSprite* " + N + "_frames[" + M + "_FRAMES];\n";
    s += "float " + N + "_position;  // frames played, with the fraction of the next\n";
    s += "bool " + N + "_once;       // stop on the last frame instead of starting again\n";
    s += "\n";
    s += "// Cuts the sheet (its sprite number) into the frames; call it once before " + N + "_Graphic,\n";
    s += "// for instance in room_Load. The effect starts at its first frame and repeats.\n";
    s += "void " + N + "_Load(int sheetSprite) {\n";
    s += "  int i = 0;\n";
    s += "  while (i < " + M + "_FRAMES) {\n";
    // Each frame starts as a copy of the whole sheet, with its alpha channel kept by the true, and
    // is cropped to its cell. With 4 columns of 64x48 cells, frame 7 is column 3, row 1, so the
    // crop starts at (192, 48).
    s += "    " + N + "_frames[i] = DynamicSprite.CreateFromExistingSprite(sheetSprite, true);\n";
    s += "    " + N + "_frames[i].Crop((i % " + M + "_COLUMNS) * " + M + "_WIDTH, (i / " + M + "_COLUMNS) * " + M +
         "_HEIGHT, " + M + "_WIDTH, " + M + "_HEIGHT);\n";
    s += "    i++;\n";
    s += "  }\n";
    s += "  " + N + "_position = 0.0;\n";
    s += "  " + N + "_once = false;\n";
    s += "}\n";
    s += "\n";
    s += "// Plays the effect from its first frame again: once (it then holds its last frame), or over and over.\n";
    s += "void " + N + "_Restart(bool once) {\n";
    s += "  " + N + "_position = 0.0;\n";
    s += "  " + N + "_once = once;\n";
    s += "}\n";
    s += "\n";
    s += "// The sprite number of the frame to show in this game loop; call it once every game loop\n";
    s += "// (repeatedly_execute_always keeps it going during blocking actions). 0 before " + N + "_Load.\n";
    s += "int " + N + "_Graphic() {\n";
    s += "  if (" + N + "_frames[0] == null) return 0;\n";
    s += "  int frame = FloatToInt(" + N + "_position, eRoundDown);\n";
    // After a single play the position rests at the frame count, one past the last index, so it is
    // held to the last frame here.
    s += "  if (frame >= " + M + "_FRAMES) frame = " + M + "_FRAMES - 1;\n";
    // Taken before the position moves on, so the first call after a load or restart shows frame 0.
    s += "  int graphic = " + N + "_frames[frame].Graphic;\n";
    // Each call advances by the frames due in one game loop: a rate of 20 at game speed 40 adds
    // 0.5, showing each frame twice. The speed is read every time, so a change of it takes effect
    // at once.
    s += "  " + N + "_position = " + N + "_position + " + M + "_RATE / IntToFloat(GetGameSpeed());\n";
    s += "  if (" + N + "_position >= IntToFloat(" + M + "_FRAMES)) {\n";
    s += "    if (" + N + "_once) " + N + "_position = IntToFloat(" + M + "_FRAMES);\n";
    // Subtracting the length instead of going back to 0 keeps the fraction, and with it the
    // timing: with 10 frames, 9.75 + 0.5 = 10.25 goes on from 0.25.
    s += "    else " + N + "_position = " + N + "_position - IntToFloat(" + M + "_FRAMES);\n";
    s += "  }\n";
    s += "  return graphic;\n";
    s += "}\n";
    // The line ends are converted once, here, so the text above must use a plain '\n'.
    return WithCrLf(s);
}

}  // namespace agsfx
