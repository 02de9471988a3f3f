/*
 * Watches a scene's calls to the plug-in and explains, once per place, the ones that fail or draw
 * nothing. BeforeCall reads the plug-in's state and checks arguments and handles, AfterCall judges
 * the result against that state, and FrameStarting and Finish check what only shows once a frame
 * is drawn. These share the notes on emitters, sprites, textures, fades and held failures, which
 * later messages use to say where a handle was lost. Each finding goes through Report, which
 * prints the first occurrence and counts repeats. BeforeCall must come before AfterCall for the
 * same call, and Finish after the last frame.
 */
#include "diagnostics/diagnostics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/paths.h"
#include "d3dx/windows_path.h"
#include "image/image_decode.h"
#include "session/session.h"
#include "textures/builtin_textures.h"

namespace pgfx::host {

namespace {

// The plug-in's limits, as its inspection header gives them.
constexpr std::int32_t kNoSprite = PGFX_INSPECTION_NO_SPRITE;
constexpr std::uint32_t kSpriteSlots = PGFX_INSPECTION_SPRITE_SLOTS;
constexpr std::uint32_t kTextureSlots = PGFX_INSPECTION_TEXTURE_SLOTS;
constexpr int kLastChannel = PGFX_INSPECTION_CHANNELS - 1;
constexpr int kFadeChannel = PGFX_INSPECTION_FADE_CHANNEL;
constexpr std::uint32_t kQuadsPerChannel = PGFX_INSPECTION_QUADS_PER_CHANNEL;

// What a parameter means, from its name in the script header.
enum class Role { None, Emitter, Sprite, Texture, Channel, Blend, Colour };

// The match is exact, so a parameter with another name gets Role::None and passes the range and
// handle checks unseen. A new script function whose handle parameter is named differently needs
// its name added here to be checked.
Role RoleOf(const std::string& name) {
    if (name == "ParticleEmitterHandle" || name == "SourceParticleEmitterHandle") return Role::Emitter;
    if (name == "SpriteHandle") return Role::Sprite;
    if (name == "TextureHandle") return Role::Texture;
    if (name == "ChannelID") return Role::Channel;
    if (name == "BlendMode") return Role::Blend;
    if (name == "R" || name == "G" || name == "B" || name == "A" || name == "Back_R" || name == "Back_G" ||
        name == "Back_B")
        return Role::Colour;
    return Role::None;
}

// VELT_SPRITE_Create's failure result as a script sees it, "0xDEADF00D" and "-559026163".
std::string NoSpriteHex() {
    // The text is 10 characters and its terminator, so 16 bytes are enough. The cast to unsigned
    // is needed because %X takes an unsigned value and the failure result is negative.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(kNoSprite));
    return text;
}
std::string NoSpriteDecimal() { return std::to_string(kNoSprite); }

const std::string kFadeChannelText = "channel " + std::to_string(kFadeChannel);
const std::string kChannelRangeText = "0 to " + std::to_string(kLastChannel);

// Searching backwards from position 0 can only match at the very start, so the rest of a long text
// is not scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool IsFade(const std::string& name) { return StartsWith(name, "VELT_GRAPHICS_FullScreenFade"); }

// "30", "-30", "0xFF", "- 2": a number as written, not worked out.
bool IsNumberLiteral(std::string text) {
    // Reads spaces, a sign, spaces, digits and spaces, and then must be at the end. For "- 2" the
    // digits run from 2 to 3, which is the end, so it is a literal; for "100 * 2" the scan stops
    // at the asterisk, so it is not. The digit check is loose about where points and exponents
    // stand, which is enough to tell a number from an expression.
    size_t at = 0;
    auto skipSpaces = [&] {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    };
    skipSpaces();
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    skipSpaces();
    const size_t start = at;
    // `at` may equal the text's size here, which compare allows; it throws only beyond that. An
    // empty text therefore falls through to the last test and is no literal.
    if (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0) {
        at += 2;
        while (at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at]))) ++at;
    } else {
        while (at < text.size() && (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.' ||
                                    text[at] == 'e' || text[at] == 'E'))
            ++at;
    }
    const size_t end = at;
    skipSpaces();
    return end > start && at == text.size();
}

// The argument texts of the first call of `function` on a line of Lua,
// split at the commas outside brackets and strings; empty when the call
// does not close on the line.
std::vector<std::string> SplitCall(const std::string& line, const std::string& function) {
    // Finds the call, then walks its arguments once, keeping the bracket depth and the open quote.
    // For "VELT_SPRITE_SetChannelID(3, f(1, 2))" the comma inside f is at depth 1 and splits
    // nothing, so the result is "3" and "f(1, 2)".
    size_t at = 0;
    for (;;) {
        at = line.find(function, at);
        if (at == std::string::npos) return {};
        // The name must not be the tail of a longer identifier, and the bracket test below keeps
        // it from being the head of one: a search for VELT_GRAPHICS_FullScreenFadeOut passes over
        // VELT_GRAPHICS_FullScreenFadeOut_2(. A failed match goes on searching behind itself.
        const bool starts = at == 0 || !(std::isalnum(static_cast<unsigned char>(line[at - 1])) || line[at - 1] == '_');
        at += function.size();
        size_t open = at;
        while (open < line.size() && line[open] == ' ') ++open;
        if (starts && open < line.size() && line[open] == '(') {
            at = open + 1;
            break;
        }
    }
    std::vector<std::string> texts;
    std::string current;
    int depth = 0;
    char quote = 0;
    auto trimmed = [](const std::string& t) {
        size_t b = t.find_first_not_of(" \t"), e = t.find_last_not_of(" \t");
        return b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
    };
    for (; at < line.size(); ++at) {
        const char c = line[at];
        if (quote) {
            current += c;
            // An escaped character is copied together with its backslash, so that \" inside a
            // string does not end it.
            if (c == '\\' && at + 1 < line.size()) current += line[++at];
            else if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') {
            // A closing bracket at depth 0 is the call's own. A call without arguments yields one
            // empty text here, not an empty list.
            if (depth == 0) {
                texts.push_back(trimmed(current));
                return texts;
            }
            --depth;
        }
        if (c == ',' && depth == 0) {
            texts.push_back(trimmed(current));
            current.clear();
            continue;
        }
        current += c;
    }
    return {};
}

// The bytes are read as unsigned, so those from 0x80 up, as in UTF-8 names, are not taken for
// negative values and so for control characters.
bool HasControlCharacter(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// A string as a Lua or AGS Script literal would write it: control characters
// as escapes (\t, \r, \n, \x1B), so that a warning shows them instead of
// carrying them raw to the terminal.
std::string Printable(const std::string& text) {
    if (!HasControlCharacter(text)) return text;
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\x%02X", c);
                    out += code;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

// A float as a script would write it: "100.0", "0.25", "1e+30".
std::string FloatText(double value) {
    char text[48];
    // Whole numbers below 1e15 get one decimal so that they still read as floats: 100 becomes
    // "100.0". The bound keeps %.1f from writing out dozens of digits that would not fit the
    // buffer: 1e30 goes to the other form.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(text, sizeof text, "%.1f", value);
    else
        std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// "-0.015 s"
std::string Seconds(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g s", static_cast<double>(value));
    return text;
}

// A value as the scene wrote it: a float written as a whole number shows as
// one, and an int written as a float as a float.
std::string ValueText(const ScriptValue& value, bool writtenAsInteger, bool writtenAsFloat) {
    // The type is the declared one, while the two flags tell how the scene wrote the number. 100
    // given for a float parameter shows as "100", and 3.0 given for an int parameter as "3.0", so
    // the warning quotes what stands in the scene.
    switch (value.type) {
        case ScriptType::Int: return writtenAsFloat ? FloatText(value.integer) : std::to_string(value.integer);
        case ScriptType::Float:
            return writtenAsInteger ? std::to_string(static_cast<long long>(std::llround(value.real)))
                                    : FloatText(value.real);
        case ScriptType::Bool: return value.integer ? "true" : "false";
        case ScriptType::String: {
            // The cut to 57 bytes and three dots comes before the escaping, so an escape such as
            // \x1B cannot be split; the escaped text may then be longer than 60.
            std::string text = value.text.size() > 60 ? value.text.substr(0, 57) + "..." : value.text;
            return "\"" + Printable(text) + "\"";
        }
        case ScriptType::Void: return "";
    }
    return "";
}

// "VELT_SPRITE_SetChannelID(3, 12)"
std::string CallText(const ScriptDeclaration& function, const std::vector<ScriptValue>& arguments,
                     ArgumentForms forms) {
    // Bit i of each mask stands for argument i. Arguments from the 33rd on have no bit, and
    // shifting a 32-bit mask that far is undefined, so they are shown in their plain form.
    std::string text = function.name + "(";
    for (size_t i = 0; i < arguments.size(); ++i)
        text += (i ? ", " : "") +
                ValueText(arguments[i], i < 32 && (forms.integers >> i & 1u), i < 32 && (forms.floats >> i & 1u));
    return text + ")";
}

std::string Plural(std::uint32_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "x", "x and y", "x, y and x2"
std::string ArgumentList(const ScriptDeclaration& function, const std::vector<size_t>& indices) {
    std::string text;
    for (size_t k = 0; k < indices.size(); ++k) {
        if (k) text += k + 1 == indices.size() ? " and " : ", ";
        text += function.parameters[indices[k]].name;
    }
    return text;
}

// Why the file that `name` names would not load as a texture, as the
// plug-in's loader looks for it; empty when it would load.
std::string WhyFileWillNotLoad(const std::string& name, bool& undecodable) {
    // Set before any return, so a caller can rely on it even when the name is empty. It becomes
    // true only for a file that exists but does not decode, which callers report under a kind of
    // its own.
    undecodable = false;
    if (name.empty()) return "the file name is empty";
    const std::string path = pgfx::d3dx::ResolveWindowsPath(name);
    const std::string shown = Printable(AbsolutePath(path));
    std::error_code error;
    // The overload with an error code does not throw, and a missing file comes back as a status
    // that exists() reads as false.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        std::string why = "no such file: looked for " + shown +
                          " (names are taken from the scene's folder, case-insensitively, with \\ as a separator)";
        // In a Lua string "gfx\tree.png" the \t is a tab, so the name looked for is not the one
        // the scene's author sees. The hint is added only when such a character is present.
        if (HasControlCharacter(name))
            why += "; the name holds a control character: in a string \\t, \\r, \\n are one, so write \\\\ for "
                   "each backslash of a path";
        return why;
    }
    if (std::filesystem::is_directory(status)) return shown + " is a folder, not an image file";
    pgfx::image::DecodedImage decoded;
    std::string why;
    // The whole image is decoded only to learn whether it can be; the pixels are dropped when the
    // function returns.
    if (!pgfx::image::LoadAndDecode(path, decoded, &why)) {
        undecodable = true;
        return "the file " + shown + " exists but does not decode as a BMP, JPG, TGA, PNG or DDS image" +
               (why.empty() ? std::string() : ": " + why);
    }
    return "";
}

const char* kDeviceNotThere =
    "the device is not there yet: it arrives with the first frame's pre-screen draw after VELT_GRAPHICS_Initialise, "
    "so make textures and emitters from repeatedly_execute, trying again each frame until they are made";

// HoldFailure and ReportHeldFailures look for this exact text inside a failure's message to learn
// that the missing call has been told. A message about it must therefore contain this string
// unchanged.
const char* kNoInitialise =
    "VELT_GRAPHICS_Initialise has not been called: until the game gives its native size the plug-in ignores every "
    "frame, so it never receives the device and every texture and emitter it is asked for is 0. Call "
    "VELT_GRAPHICS_Initialise(width, height) with the game's native size in game_start";

const char* kInGameStart =
    "this is game_start, before the first frame, and the plug-in receives the device with the first frame's "
    "pre-screen draw: make textures and emitters from repeatedly_execute, trying again each frame until they are "
    "made";

bool IsEmitterFunction(const std::string& name) { return StartsWith(name, "VELT_PARTICLE_EMITTER_"); }

}  // namespace

// Looks on the disk at each call, so the answer is for now and not for when an emitter was
// released. An error while looking counts as missing, and backslashes become slashes only in the
// names that are returned.
std::vector<std::string> MissingPreloadFiles() {
    std::vector<std::string> missing;
    for (const char* file : kPreloadTextureFiles) {
        std::error_code ignored;
        if (std::filesystem::exists(pgfx::d3dx::ResolveWindowsPath(file), ignored)) continue;
        std::string relative = file;
        for (char& c : relative)
            if (c == '\\') c = '/';
        missing.push_back(relative);
    }
    return missing;
}

// Gives the arguments as the source line has them, or nothing when the line cannot be read, the
// call does not close on it, or the count differs. Callers then treat the arguments as literals,
// so a text is never paired with the wrong parameter.
std::vector<std::string> Diagnostics::ArgumentTexts(const CallSite& site, const std::string& function,
                                                   size_t count) const {
    if (!sourceLine_ || site.line <= 0) return {};
    std::vector<std::string> texts = SplitCall(sourceLine_(site.file, site.line), function);
    if (texts.size() != count) return {};
    return texts;
}

// A site without a line number is its file alone, which may be empty; Report then falls back on
// the kind of warning.
std::string CallSite::Text() const { return line > 0 ? file + ":" + std::to_string(line) : file; }

Diagnostics::Diagnostics(Session& session) : session_(session), inspector_(session.plugin()) {
    // Flushed after each message, so that a warning is already out if the process stops in the
    // plug-in call that follows.
    sink_ = [](const std::string& text) {
        std::fprintf(stderr, "agsfx: %s\n", text.c_str());
        std::fflush(stderr);
    };
}

Diagnostics::~Diagnostics() = default;

// One place, function and kind make one entry, whatever the text says. If a line passes channel 12
// and later channel 13, the first message is printed and the second only raises the count to 2.
// With quiet_ set, entries are still recorded, so the summary and the counts hold.
void Diagnostics::Report(const CallSite& site, const std::string& function, const std::string& kind,
                         const std::string& text) {
    const std::string where = site.Text();
    // The newlines keep the three parts apart. HoldFailure builds the same key by hand to see
    // whether a failure was told, so the two must change together.
    const std::string key = where + "\n" + function + "\n" + kind;
    Entry& entry = entries_[key];
    if (entry.count++ > 0) return;
    entry.site = where.empty() ? kind : where;
    order_.push_back(key);
    if (!quiet_ && sink_) sink_("warning: " + (where.empty() ? std::string() : where + ": ") + text);
}

// A warning without a call site: the label is both the kind that tells repeats apart and the name
// Summary shows for it.
void Diagnostics::Warn(const std::string& label, const std::string& text) { Report(CallSite{}, "", label, text); }

// Counts repeats too: one warning met three times adds 3 here but appears once in the summary's
// list.
int Diagnostics::occurrenceCount() const {
    int total = 0;
    for (const auto& [key, entry] : entries_) total += entry.count;
    return total;
}

// Lists places in the order they were first reported. With 14 entries the heading says 14
// warnings, the first 12 follow, and the line ends with " and 2 more".
std::string Diagnostics::Summary() const {
    if (order_.empty()) return "";
    std::string text = Plural(static_cast<std::uint32_t>(order_.size()), "warning", "warnings") + ":";
    size_t shown = 0;
    for (const std::string& key : order_) {
        if (shown == 12) {
            text += " and " + std::to_string(order_.size() - shown) + " more";
            break;
        }
        const Entry& entry = entries_.at(key);
        text += (shown ? ", " : " ") + entry.site;
        if (entry.count > 1) text += " (" + std::to_string(entry.count) + " times)";
        ++shown;
    }
    return text;
}

// Reports are read through here rather than straight from the inspector, so that the first one
// showing a device also updates the sprite notes. When reading fails, `out` must not be used.
bool Diagnostics::Inspect(PgfxInspection& out) {
    if (!inspector_.Read(out)) return false;
    NoteDevice(out);
    return true;
}

// The device's arrival frees every sprite made before it.
void Diagnostics::NoteDevice(const PgfxInspection& report) {
    // Acts once, on the first report that shows the device. Sprites still listed as live at that
    // moment move to spriteGone_ with the reason, so that a later use of one can be explained.
    if (deviceReady_ || !report.DeviceReady) return;
    deviceReady_ = true;
    deviceFrame_ = frame_;
    for (std::int32_t sprite : liveSprites_)
        spriteGone_[sprite] = "it was freed when the device arrived at frame " + std::to_string(deviceFrame_) +
                              ", which frees every sprite made before it (create sprites once host.frame is 1 or "
                              "more)";
    liveSprites_.clear();
}

std::string Diagnostics::Here() const {
    return frame_ >= 0 && !inGameStart_ ? "at frame " + std::to_string(frame_) : "in game_start";
}

// The frame whose tick count is `tick`: the latest of those played so far
// (at more than 1000 frames a second several share one), from the session's
// rate rather than a record of every frame, which would grow with the run.
std::string Diagnostics::FrameOfTick(std::uint32_t tick) const {
    // At 60 frames a second tick 500 gives guess 30 and spread 2, so frames 32 down to 28 are
    // tried, none later than the current one. Going downward finds the latest of several frames
    // that share a tick, and the spread grows with the rate because more of them do. If none
    // matches, the tick itself is shown.
    const double fps = session_.frameRate();
    const long long guess = std::llround(static_cast<double>(tick) * fps / 1000.0);
    const long long spread = static_cast<long long>(fps / 1000.0) + 2;
    for (long long n = std::min<long long>(guess + spread, frame_); n >= 0 && n >= guess - spread; --n)
        if (session_.TicksForFrame(static_cast<int>(n)) == tick)
            return "at frame " + std::to_string(n) + " (tick " + std::to_string(tick) + " ms)";
    return "at tick " + std::to_string(tick) + " ms";
}

// Closes the frame that has just been drawn before opening the next. The checks use frame_ and the
// per-frame counters, so both must still hold the old frame's values when they run; moving the
// resets up would lose its drops and name the wrong frame. A second call for the same frame does
// nothing.
void Diagnostics::FrameStarting(int frame, std::uint32_t /*ticks: the session tells them*/) {
    if (frame == frame_) return;
    if (frame_ >= 0) CheckLastFrame();
    CheckEmitters(false);
    frame_ = frame;
    channelsEmptiedThisFrame_ = false;
    for (std::uint32_t& drops : dropsByCallsThisFrame_) drops = 0;
}

// No FrameStarting follows the last frame, so its checks run here, with those for emitters never
// started. Failures still held were not followed by a success on their line, so they are told now.
// The flag makes a second call harmless to the counts.
void Diagnostics::Finish() {
    if (finished_) return;
    finished_ = true;
    if (frame_ >= 0) CheckLastFrame();
    CheckEmitters(true);
    ReportHeldFailures();
}

// The report read just before the call decides if there is one. Otherwise the answer is inferred:
// initialiseFrame_ is -2 before VELT_GRAPHICS_Initialise and -1 when that was called in
// game_start, and the device is expected from the next frame on. Initialised in frame 0, calls in
// frame 0 count as too early and those in frame 1 do not.
bool Diagnostics::DeviceWasThere() const {
    if (haveBefore_) return before_.DeviceReady != 0;
    if (inGameStart_) return false;
    return initialiseFrame_ > -2 && frame_ > initialiseFrame_;
}

// The missing VELT_GRAPHICS_Initialise is told first, because waiting for a later frame would not
// help without it.
std::string Diagnostics::WhyNoDevice() const {
    if (initialiseFrame_ == -2) return kNoInitialise;
    if (inGameStart_) return kInGameStart;
    return kDeviceNotThere;
}

// A script that retries each frame until the device arrives is right to fail at first, so one
// failure on a line is only held. If the line succeeds later, CheckResult drops it. If it fails
// again, both are reported, giving a count of 2, and from the third on the first branch just
// counts.
void Diagnostics::HoldFailure(const CallSite& site, const std::string& function, const std::string& text) {
    const std::string key = site.Text() + "\n" + function;
    if (entries_.count(key + "\nfailure")) {  // told already: counted like any repeat
        Report(site, function, "failure", text);
        return;
    }
    auto held = heldFailures_.find(key);
    if (held == heldFailures_.end()) {
        heldFailures_[key] = {site, function, text};
        return;
    }
    // Tried again, and the device is still not there.
    const PendingFailure first = held->second;
    // The failure was copied above because erasing the entry destroys what `held` points to.
    heldFailures_.erase(held);
    if (first.text.find(kNoInitialise) != std::string::npos) toldInitialiseMissing_ = true;
    Report(first.site, first.function, "failure", first.text);
    Report(site, function, "failure", text);
}

void Diagnostics::ReportHeldFailures() {
    // The list is emptied before anything is reported, so each held failure is told once. They
    // come out sorted by place, not by time.
    std::map<std::string, PendingFailure> held;
    held.swap(heldFailures_);
    for (const auto& [key, failure] : held) {
        if (failure.text.find(kNoInitialise) != std::string::npos) toldInitialiseMissing_ = true;
        Report(failure.site, failure.function, "failure", failure.text);
    }
}

// Keeps a small model of each emitter from the calls alone, for CheckEmitters to judge at the
// frame's end. The first argument is a handle except for Create, where it is the capacity, and the
// Create branch does not use it as one.
void Diagnostics::NoteEmitterCall(const std::string& name, const std::vector<ScriptValue>& arguments,
                                  const ScriptValue& result, const CallSite& site, const std::string& call) {
    const std::int32_t handle = arguments.empty() ? 0 : arguments[0].integer;
    if (name == "VELT_PARTICLE_EMITTER_Create" || name == "VELT_PARTICLE_EMITTER_Clone") {
        if (result.integer == 0) return;
        EmitterNotes notes;
        if (name == "VELT_PARTICLE_EMITTER_Clone") {
            auto source = emitters_.find(handle);
            if (source != emitters_.end()) {
                // Being cloned marks the source as a template, which excuses it from the "never
                // started" warning. The copy takes the settings but not the history: it must be
                // started itself and may be warned about itself.
                source->second.cloned = true;
                notes = source->second;  // a copy has its source's settings
                notes.cloned = false;
                notes.started = false;
                notes.toldLife = notes.toldColour = false;
            } else {
                // A source past its checks (it was started and emitted): its
                // settings gave no cause for a warning, nor do its copy's.
                notes.lifeAbove0 = true;
                notes.alpha[0] = 255;
            }
        }
        notes.site = site;
        notes.function = name;
        notes.call = call;
        // -1 puts an emitter made in game_start before every frame, so the first check covers it.
        notes.frameMade = inGameStart_ ? -1 : frame_;
        emitters_[result.integer] = notes;
        return;
    }
    if (name == "VELT_PARTICLE_EMITTER_ReleaseAll") {
        emitters_.clear();
        return;
    }
    auto found = emitters_.find(handle);
    // An emitter without notes has passed its checks or is gone, so further calls on it change
    // nothing here.
    if (found == emitters_.end()) return;
    EmitterNotes& notes = found->second;
    if (name == "VELT_PARTICLE_EMITTER_Release") {
        emitters_.erase(found);
    } else if (name == "VELT_PARTICLE_EMITTER_SetLife" && arguments.size() == 2) {
        notes.lifeSet = true;
        notes.lifeAbove0 = arguments[1].real > 0.0f;
    } else if (name == "VELT_PARTICLE_EMITTER_SetNoTimeOut" && arguments.size() == 2) {
        notes.noTimeOut = arguments[1].integer != 0;
    } else if (name == "VELT_PARTICLE_EMITTER_Start") {
        // Only the first start is kept, so that a colour warning points to where the particles
        // began and repeated starts do not put off the check.
        if (!notes.started) {
            notes.startSite = site;
            notes.startCall = call;
            notes.startFrame = frame_;
        }
        notes.started = true;
    } else if (arguments.size() == 5) {
        // Of the handle and four components, the last is alpha, and only its low 8 bits count: 256
        // is stored as 0 and so counts as transparent.
        const std::uint8_t alpha = static_cast<std::uint8_t>(arguments[4].integer & 0xFF);
        if (name == "VELT_PARTICLE_EMITTER_SetStartColour") notes.alpha[0] = alpha;
        if (name == "VELT_PARTICLE_EMITTER_SetStartColour_Deviation") notes.alpha[1] = alpha;
        if (name == "VELT_PARTICLE_EMITTER_SetEndColour") notes.alpha[2] = alpha;
        if (name == "VELT_PARTICLE_EMITTER_SetEndColour_Deviation") notes.alpha[3] = alpha;
    }
}

// Checked once the frame an emitter was made in (or started in) has been
// drawn, from what the scene told it: the plug-in's rules are plain enough
// to follow from the calls, so this holds where the plug-in cannot be
// inspected too. At the end of the run (`runOver`), emitters never started.
void Diagnostics::CheckEmitters(bool runOver) {
    // Entries are erased while walking, so the iterator advances either by ++ or by what erase
    // returns, not by both.
    for (auto it = emitters_.begin(); it != emitters_.end();) {
        EmitterNotes& n = it->second;
        // This runs after the frame's calls, so a life given later in the same frame still counts:
        // made in frame 5 and given 1.0 in frame 5, an emitter passes. With no life, or one of 0
        // or less, it has already released itself, and its notes are dropped after the report.
        if (!n.toldLife && n.frameMade <= frame_ && !n.lifeAbove0) {
            n.toldLife = true;
            const bool copy = n.function == "VELT_PARTICLE_EMITTER_Clone";
            std::string why = n.lifeSet ? "its life was set to 0 or less"
                                        : copy ? "it was never given a life, nor was its source"
                                               : "it was never given a life (a new emitter's life is 0)";
            if (n.noTimeOut)
                why += "; VELT_PARTICLE_EMITTER_SetNoTimeOut only stops a life from running down, it gives none";
            Report(n.site, n.function, "no life",
                   n.call + " made an emitter that released itself at the end of " +
                       (frame_ >= 0 ? "frame " + std::to_string(frame_) : std::string("the first frame")) +
                       " before emitting a particle: " + why +
                       ", and an emitter whose life is not above 0 goes once it has no particles. Give it a life "
                       "in the frame it is made, VELT_PARTICLE_EMITTER_SetLife(e, 1.0)" +
                       (n.noTimeOut ? "" : ", and keep it emitting with VELT_PARTICLE_EMITTER_SetNoTimeOut(e, 1)"));
            it = emitters_.erase(it);
            continue;
        }
        // One nonzero alpha among the start and end colours and their deviations is enough to
        // count as visible, since a deviation alone can lift a particle above 0.
        const bool visible = (n.alpha[0] | n.alpha[1] | n.alpha[2] | n.alpha[3]) != 0;
        if (n.started && n.startFrame <= frame_ && !n.toldColour && !visible) {
            n.toldColour = true;
            Report(n.startSite, "VELT_PARTICLE_EMITTER_Start", "no colour",
                   n.startCall + ": the emitter's particles are invisible: their colour is fully transparent from "
                                 "start to end (an emitter's colours are 0, 0, 0, 0 until they are set). Give them "
                                 "a colour with VELT_PARTICLE_EMITTER_SetStartColour and SetEndColour, A above 0");
        }
        // A source that was cloned is excused, and this can only be judged at the end, as a Start
        // or Clone may come at any time before.
        if (runOver && !n.started && !n.cloned) {
            Report(n.site, n.function, "never started",
                   n.call + " made an emitter that was never started, so it emitted nothing: call "
                            "VELT_PARTICLE_EMITTER_Start(e) once it is set up (a template that is only cloned "
                            "needs no Start, but this one was never cloned either)");
        }
        // Started and past its checks: nothing more to say about it, so
        // that scenes making emitters for ever keep no record of each.
        if (n.started && n.startFrame <= frame_ && !n.cloned) {
            // A cloned emitter stays on record, so that further copies inherit its settings. One
            // dropped here and cloned later takes the branch in NoteEmitterCall for a source
            // without notes.
            it = emitters_.erase(it);
            continue;
        }
        ++it;
    }
}

// Fade quads that no one empties: the channels are emptied only by the first
// VELT_SPRITE_AddToDrawList of a frame or by VELT_InitForNewGameLoop, so in a
// scene with neither every frame's fade quads are drawn again under the next
// frame's, until channel 8 is full.
void Diagnostics::CheckLastFrame() {
    // Needs the plug-in's own counts of the drawn frame, so without a readable report nothing is
    // said. The read comes before the fade test because Inspect also notes the device's arrival.
    PgfxInspection report{};
    if (!Inspect(report)) return;
    if (fadeFunction_.empty()) return;
    // Single quads only: an emitter's particles in channel 8 do not pile up.
    const std::uint32_t drawn = report.QuadsQueued[kFadeChannel];
    // Drops already reported against VELT_SPRITE_AddToDrawList are taken out: with 5 dropped and 3
    // of them by calls, the fades lost 2. The counts are unsigned, so the comparison keeps the
    // difference from wrapping round when the calls' count is larger.
    const std::uint32_t droppedByFades =
        report.QuadsDropped[kFadeChannel] > dropsByCallsThisFrame_[kFadeChannel]
            ? report.QuadsDropped[kFadeChannel] - dropsByCallsThisFrame_[kFadeChannel]
            : 0;
    // In a frame whose channels were emptied, quads cannot have been carried over, so growth means
    // nothing and only drops are reported.
    if (channelsEmptiedThisFrame_) {
        pilingFrames_ = 0;
        if (droppedByFades > 0)
            Report(fadeSite_, fadeFunction_, "fade dropped",
                   fadeFunction_ + ": " + Plural(droppedByFades, "fade quad was", "fade quads were") +
                       " dropped at frame " + std::to_string(frame_) + ": " + kFadeChannelText + " already held " +
                       std::to_string(kQuadsPerChannel) +
                       " quads (sprites in " + kFadeChannelText + " leave the fades no room)");
    } else if (drawn > lastFadeChannelQuads_ || droppedByFades > 0) {
        // One frame with more quads is what a starting fade looks like, so it takes a second such
        // frame before piling is reported.
        if (++pilingFrames_ >= 2)
            Report(fadeSite_, fadeFunction_, "fade piling",
                   fadeFunction_ + ": fade quads pile up in " + kFadeChannelText + " frame after frame (" +
                       Plural(drawn, "quad", "quads") + " drawn at frame " + std::to_string(frame_) +
                       (droppedByFades ? ", " + std::to_string(droppedByFades) + " dropped" : std::string()) +
                       "), so the fade goes dark and stays dark: the scene neither adds a sprite to the draw list "
                       "nor calls VELT_InitForNewGameLoop, and nothing else empties the channels. Call "
                       "VELT_InitForNewGameLoop() once per game loop, at the start of repeatedly_execute");
    }
    // Kept for emptied frames as well, so that the next frame is compared with the one just before
    // it.
    lastFadeChannelQuads_ = drawn;
}

// Runs before the plug-in sees the call, while a handle that the call is about to release still
// reads as live and the free slots are those the call will find.
void Diagnostics::BeforeCall(const CallSite& site, const ScriptDeclaration& function,
                             const std::vector<ScriptValue>& arguments, ArgumentForms forms) {
    // The checks index parameters and arguments together, so a call with another number of
    // arguments is left alone. AfterCall has the same test, so such a call is skipped on both
    // sides.
    if (function.parameters.size() != arguments.size()) return;
    const std::string& name = function.name;
    forms_ = forms;
    // Cleared first, so that a report from an earlier call is not taken for this one's.
    // VELT_SPRITE_Create is in the list below because Inspect also notes the device's arrival:
    // noted after the call, it would mark the new sprite as freed along with the old ones.
    haveBefore_ = false;
    if (name == "VELT_TEXTURE_Load" || name == "VELT_PARTICLE_EMITTER_Create" || name == "VELT_PARTICLE_EMITTER_Clone" ||
        name == "VELT_SPRITE_Create" || name == "VELT_SPRITE_AddToDrawList" ||
        name == "VELT_GRAPHICS_FullScreenFadeOut_2")
        haveBefore_ = Inspect(before_);
    CheckArguments(site, function, arguments, forms);
    CheckHandles(site, function, arguments);
}

// Compares what the scene wrote with the declaration and the plug-in's ranges. It reads no plug-in
// state, so it works where the plug-in cannot be inspected.
void Diagnostics::CheckArguments(const CallSite& site, const ScriptDeclaration& function,
                                 const std::vector<ScriptValue>& arguments, ArgumentForms forms) {
    const std::string call = CallText(function, arguments, forms_);
    const bool fade = IsFade(function.name);

    // Literals of the wrong kind: AGS Script takes no whole number for a
    // float, nor a float for an int.
    std::vector<size_t> integers, floats;
    // The masks have a bit for 32 arguments only, hence the second bound.
    for (size_t i = 0; i < function.parameters.size() && i < 32; ++i) {
        const ScriptType type = function.parameters[i].type;
        if (type == ScriptType::Float && (forms.integers >> i & 1u)) integers.push_back(i);
        if (type == ScriptType::Int && (forms.floats >> i & 1u)) floats.push_back(i);
    }
    // A literal can be written the other way; a number the scene computed is
    // of the kind Lua's arithmetic made it, and the fix is the conversion
    // AGS Script would need there.
    std::vector<std::string> texts;
    // The source line is read only when a number is of the wrong kind, so ordinary calls do not
    // pay for it.
    if (!integers.empty() || !floats.empty()) texts = ArgumentTexts(site, function.name, arguments.size());
    // Without a text for the argument the answer is no, and the advice is then to write the
    // literal the other way. "100" is a literal and gets "write 100.0"; "n * 2" is computed and
    // gets the conversion AGS Script would need.
    auto computed = [&](size_t i) { return i < texts.size() && !texts[i].empty() && !IsNumberLiteral(texts[i]); };
    std::vector<size_t> literalIntegers, computedIntegers, literalFloats, computedFloats;
    for (size_t i : integers) (computed(i) ? computedIntegers : literalIntegers).push_back(i);
    for (size_t i : floats) (computed(i) ? computedFloats : literalFloats).push_back(i);
    if (!literalIntegers.empty()) {
        std::string wanted;
        for (size_t k = 0; k < literalIntegers.size(); ++k)
            wanted += (k ? ", " : "") + FloatText(arguments[literalIntegers[k]].real);
        const bool one = literalIntegers.size() == 1;
        Report(site, function.name, "integer for float",
               call + ": " + ArgumentList(function, literalIntegers) +
                   (one ? " is a whole number" : " are whole numbers") +
                   " where the declaration says float, which AGS Script would reject: write " + wanted);
    }
    for (size_t i : computedIntegers)
        Report(site, function.name, "computed integer for float",
               call + ": " + function.parameters[i].name + " (" + texts[i] + ", " +
                   std::to_string(static_cast<long long>(std::llround(arguments[i].real))) +
                   ") is an integer where the declaration says float: Lua keeps arithmetic on whole numbers in "
                   "integers, and AGS Script turns no int into a float by itself, so the game would need "
                   "IntToFloat(" + texts[i] + "); here make it a float: write one of its numbers as a float "
                   "(100.0 for 100), or multiply by 1.0");
    if (!literalFloats.empty()) {
        std::string wanted;
        for (size_t k = 0; k < literalFloats.size(); ++k)
            wanted += (k ? ", " : "") + std::to_string(arguments[literalFloats[k]].integer);
        const bool one = literalFloats.size() == 1;
        Report(site, function.name, "float for int",
               call + ": " + ArgumentList(function, literalFloats) + (one ? " is a float" : " are floats") +
                   " where the declaration says int, which AGS Script would reject: write " + wanted);
    }
    for (size_t i : computedFloats)
        Report(site, function.name, "computed float for int",
               call + ": " + function.parameters[i].name + " (" + texts[i] + ", " +
                   FloatText(static_cast<double>(arguments[i].integer)) +
                   ") is a float where the declaration says int: in Lua / always gives a float, and AGS Script "
                   "turns no float into an int by itself, so the game would need FloatToInt(" + texts[i] +
                   ", eRoundDown); here use // for whole-number division, or math.floor");

    // Bad components are gathered into one text, so that a call with several gives one warning
    // that names them all.
    std::string colours;
    for (size_t i = 0; i < function.parameters.size(); ++i) {
        const ScriptParameter& parameter = function.parameters[i];
        if (arguments[i].type != ScriptType::Int) continue;
        const std::int32_t value = arguments[i].integer;
        switch (RoleOf(parameter.name)) {
            case Role::Channel:
                // The value is outside the channel arrays' range, and the effect depends on who
                // uses it, which the function's prefix tells.
                if (value < 0 || value > kLastChannel)
                    Report(site, function.name, "channel",
                           call + ": channel " + std::to_string(value) + " is outside " + kChannelRangeText + ": " +
                               (StartsWith(function.name, "VELT_SPRITE_") ? "the sprite's quads will be dropped"
                                                                          : "the emitter will never be drawn"));
                break;
            case Role::Blend:
                if (value < 0 || value > 2) {
                    std::string effect = "it draws as alpha blending (0)";
                    if (fade) {
                        // The low 8 bits decide: 257 keeps 1 and draws additively, while 259 keeps
                        // 3, which is no mode and falls back to alpha blending. -1 keeps 255 and
                        // falls back too.
                        const int low = value & 0xFF;
                        effect = "the layered fade keeps its low 8 bits, " + std::to_string(low) +
                                 (low <= 2 ? std::string() : ", which draws as alpha blending (0)");
                    }
                    Report(site, function.name, "blend mode",
                           call + ": blend mode " + std::to_string(value) +
                               " is not 0 (alpha), 1 (additive) or 2 (darkening): " + effect);
                }
                break;
            case Role::Colour:
                if (value < 0 || value > 255) {
                    if (!colours.empty()) colours += ", ";
                    colours += parameter.name + " " + std::to_string(value);
                    // The same value ends differently: 300 is clamped to 255 by a fade, but its
                    // low 8 bits, 44, are what the other functions use.
                    colours += fade ? std::string(" becomes ") + (value < 0 ? "0" : "255")
                                    : " becomes " + std::to_string(value & 0xFF);
                }
                break;
            default: break;
        }
    }
    if (!colours.empty())
        Report(site, function.name, "colour",
               call + ": colour components must be 0 to 255: " + colours +
                   (fade ? " (the fades clamp them)" : " (only the low 8 bits count)"));
}

void Diagnostics::CheckHandles(const CallSite& site, const ScriptDeclaration& function,
                               const std::vector<ScriptValue>& arguments) {
    const std::string& name = function.name;
    // A 0 that a held failure gave is used: that failure is the cause to tell first.
    for (size_t i = 0; i < function.parameters.size(); ++i) {
        // This loop stands before the test for inspection, so the cause of a 0 handle is told even
        // where handles cannot be looked up.
        const Role role = RoleOf(function.parameters[i].name);
        if (arguments[i].type == ScriptType::Int && arguments[i].integer == 0 &&
            (role == Role::Emitter || role == Role::Texture))
            ReportHeldFailures();
    }
    if (!inspector_.available()) return;
    for (size_t i = 0; i < function.parameters.size(); ++i) {
        if (arguments[i].type != ScriptType::Int) continue;
        const std::int32_t handle = arguments[i].integer;
        const Role role = RoleOf(function.parameters[i].name);
        PgfxHandleState state{};
        if (role == Role::Emitter) {
            // A failed lookup says nothing about the handle, so it is passed over just like a live
            // one; only a handle known to be dead is reported.
            if (!inspector_.Handle(PGFX_HANDLE_EMITTER, handle, state) || state.Live) continue;
            emitters_.erase(handle);  // what is done to it now changes nothing
            Report(site, name, "dead emitter",
                   CallText(function, arguments, forms_) + ": emitter handle " + std::to_string(handle) +
                       " names no live emitter: " + WhyEmitterGone(handle, state) +
                       (name == "VELT_PARTICLE_EMITTER_Clone" ? ". The call returns 0" : ". The call does nothing"));
        } else if (role == Role::Sprite) {
            if (!inspector_.Handle(PGFX_HANDLE_SPRITE, handle, state) || state.Live) continue;
            Report(site, name, "dead sprite",
                   CallText(function, arguments, forms_) + ": sprite handle " + std::to_string(handle) +
                       " names no sprite: " + WhySpriteGone(handle) +
                       (name == "VELT_SPRITE_AddToDrawList"
                            ? ". Nothing is drawn for it (the frame's first add still empties the channels)"
                            : ". The call does nothing"));
        } else if (role == Role::Texture) {
            // 0 is "no texture" for a sprite or an emitter.
            const bool setter = name.find("_SetTexture") != std::string::npos;
            if (handle == 0 && setter) continue;
            if (!inspector_.Handle(PGFX_HANDLE_TEXTURE, handle, state) || state.Live) continue;
            std::string effect = setter                           ? ". It draws untextured"
                                 : name == "VELT_TEXTURE_Release" ? ". The call does nothing"
                                                                  : ". The call returns 0";
            Report(site, name, "dead texture",
                   CallText(function, arguments, forms_) + ": texture handle " + std::to_string(handle) +
                       " names no loaded texture: " + WhyTextureGone(handle) + effect);
        }
    }
}

// Goes from the most certain reason to the least: the values that mean failure, then the plug-in's
// record of the release, then whether the handle was ever given out. The texts continue a sentence
// begun in CheckHandles, so they start in lower case and have no full stop.
std::string Diagnostics::WhyEmitterGone(std::int32_t handle, const PgfxHandleState& state) {
    if (handle == 0) {
        return failedEmitterAt_.empty() ? "0 is the failure result of VELT_PARTICLE_EMITTER_Create and _Clone"
                                        : "0 is the failure result of VELT_PARTICLE_EMITTER_Create and _Clone (" +
                                              failedEmitterAt_ + ")";
    }
    if (handle == kNoSprite)
        return NoSpriteDecimal() + " (" + NoSpriteHex() + ") is VELT_SPRITE_Create's failure result, not an emitter";
    if (state.Released) {
        const PgfxEmitterRelease& release = state.Release;
        const std::string when = FrameOfTick(release.Tick);
        switch (release.Reason) {
            case PGFX_RELEASED_BY_SCRIPT: {
                // The script's own line is the better answer, but the record may not hold it; the
                // tick of the release then serves.
                const std::string* at = emitterReleasedAt_.Find(handle);
                return "it was released by VELT_PARTICLE_EMITTER_Release " + (at ? *at : when);
            }
            case PGFX_RELEASED_BY_RELEASE_ALL:
                return "it was released by VELT_PARTICLE_EMITTER_ReleaseAll " +
                       (releaseAllAt_.empty() ? when : releaseAllAt_);
            case PGFX_RELEASED_LIFE_RAN_OUT:
                // A life of exactly 0 on an emitter that was not running is one that was not set
                // up in time, which needs other advice than a life that ran down.
                if (!release.Running && release.EmitterLife == 0.0f)
                    return "it released itself " + when +
                           ", at the first frame step after it was made: its life was 0 (an emitter is released "
                           "once its life is not above 0 and it has no live particles). Give it a life with "
                           "VELT_PARTICLE_EMITTER_SetLife before the next frame, or keep it with SetNoTimeOut";
                return "it released itself " + when + ": its life ran out (" + Seconds(release.EmitterLife) +
                       " left) and its last particle had died. Give it a longer life with "
                       "VELT_PARTICLE_EMITTER_SetLife, or keep it with VELT_PARTICLE_EMITTER_SetNoTimeOut";
            case PGFX_RELEASED_MISSING_TEXTURE: {
                // The missing files are looked up now, not when the release happened. If they have
                // been put back since, the list is empty and the message leaves out the brackets.
                std::string missing;
                for (const std::string& file : MissingPreloadFiles())
                    missing += (missing.empty() ? "" : ", ") + file;
                return "it was released " + when + " because a built-in texture is missing" +
                       (missing.empty() ? std::string() : " (" + missing + ")") +
                       ": while one is missing, every frame releases all emitters";
            }
            case PGFX_RELEASED_DEVICE_INITIALISED: return "it was released " + when + " when the device arrived";
        }
        // Reached for a release reason without a case above, so an unfamiliar code still gives the
        // time.
        return "it was released " + when;
    }
    if (state.EverGiven) return "it was released earlier";
    return "the plug-in never gave out this handle (emitter handles come from VELT_PARTICLE_EMITTER_Create and "
           "_Clone)";
}

std::string Diagnostics::WhySpriteGone(std::int32_t handle) {
    if (handle == kNoSprite)
        return NoSpriteDecimal() + " (" + NoSpriteHex() + ") is VELT_SPRITE_Create's failure result, given when all " +
               std::to_string(kSpriteSlots) + " sprites are in use" +
               (failedSpriteAt_.empty() ? std::string() : " (" + failedSpriteAt_ + ")");
    auto found = spriteGone_.find(handle);
    if (found != spriteGone_.end()) return found->second;
    // The cast makes a negative handle very large (-5 becomes 4294967291), so one comparison
    // rejects both ends of the range. The failure result is negative as well and had to be
    // answered before this.
    if (static_cast<std::uint32_t>(handle) >= kSpriteSlots)
        return "sprite handles are 0 to " + std::to_string(kSpriteSlots - 1);
    return "no sprite was made in this slot (sprite handles come from VELT_SPRITE_Create)";
}

std::string Diagnostics::WhyTextureGone(std::int32_t handle) {
    if (handle == 0)
        return "0 is VELT_TEXTURE_Load's failure result" +
               (failedTextureAt_.empty() ? std::string() : " (" + failedTextureAt_ + ")");
    if (const std::string* gone = textureGone_.Find(handle)) return *gone;
    // The record of released textures is bounded. Once it has dropped entries, a handle it does
    // not hold may be an old release, so the message must leave both possibilities open.
    if (textureGone_.forgotten() > 0)
        return "VELT_TEXTURE_Load never returned it, or it was released before the last " +
               std::to_string(kRecentReleases) + " releases, whose lines agsfx keeps";
    return "VELT_TEXTURE_Load never returned it";
}

// The order is that of usefulness: without a device the file was not the obstacle, a bad file
// fails even with free slots, and only when both are fine do the slots and then the device explain
// the 0. `before` has to be the state ahead of the call.
std::string Diagnostics::WhyTextureWillNotLoad(const std::string& name, bool deviceReady,
                                               const PgfxInspection& before) {
    if (!deviceReady) return WhyNoDevice();
    bool undecodable = false;
    std::string why = WhyFileWillNotLoad(name, undecodable);
    if (!why.empty()) return why;
    if (before.LiveTextures >= kTextureSlots)
        return "all " + std::to_string(kTextureSlots) +
               " texture slots are in use: release textures no longer needed with VELT_TEXTURE_Release";
    return "the device could not make the texture";
}

// Relies on the forms and the report that BeforeCall kept for this same call, so no other call may
// come between the two.
void Diagnostics::AfterCall(const CallSite& site, const ScriptDeclaration& function,
                            const std::vector<ScriptValue>& arguments, const ScriptValue& result) {
    if (function.parameters.size() != arguments.size()) return;
    CheckResult(site, function, arguments, result);
}

void Diagnostics::CheckResult(const CallSite& site, const ScriptDeclaration& function,
                              const std::vector<ScriptValue>& arguments, const ScriptValue& result) {
    const std::string& name = function.name;
    const std::string call = CallText(function, arguments, forms_);
    const std::string at = "(" + site.Text() + ", " + Here() + ")";
    // Settled before anything below changes: VELT_GRAPHICS_Initialise moves initialiseFrame_, on
    // which the inferred answer depends.
    const bool deviceBefore = DeviceWasThere();
    auto handleArgument = [&]() { return arguments.empty() ? 0 : arguments[0].integer; };
    if (IsEmitterFunction(name)) NoteEmitterCall(name, arguments, result, site, call);
    const bool madeSomething = (name == "VELT_TEXTURE_Load" || name == "VELT_PARTICLE_EMITTER_Create" ||
                                name == "VELT_PARTICLE_EMITTER_Clone") &&
                               result.integer != 0;
    // The retry worked, so the earlier failure on this line was only the wait for the device and
    // is forgotten unreported.
    if (madeSomething) heldFailures_.erase(site.Text() + "\n" + name);

    if (name == "VELT_GRAPHICS_Initialise") {
        // Only the first call counts, so that initialising again later does not make the device
        // look absent.
        if (initialiseFrame_ == -2) initialiseFrame_ = inGameStart_ ? -1 : frame_;
        // Without a recorded driver name there is no size to compare with. A call that asks for
        // just the back buffer's size is fine as it is.
        if (!unscaledDriver_.empty() && arguments.size() >= 2 &&
            (arguments[0].integer != unscaledWidth_ || arguments[1].integer != unscaledHeight_)) {
            const std::string w = std::to_string(arguments[0].integer), h = std::to_string(arguments[1].integer);
            Report(site, name, "virtual screen",
                   call + ": under --driver " + unscaledDriver_ +
                       " the engine hands the plug-in a virtual screen of the game's native size, which agsfx "
                       "knows only from the scene; without scene.native it is the back buffer's " +
                       std::to_string(unscaledWidth_) + "x" + std::to_string(unscaledHeight_) +
                       ", which the plug-in draws into unscaled. Give scene.native = {" + w + ", " + h + "}");
        }
    } else if (name == "VELT_TEXTURE_Load") {
        if (result.integer != 0) {
            // The number is in use again, so the note on its earlier release would now mislead.
            textureGone_.Erase(result.integer);
            return;
        }
        failedTextureAt_ = "the VELT_TEXTURE_Load at " + site.Text() + " returned 0";
        if (!deviceBefore) {
            HoldFailure(site, name, call + " returned 0: " + WhyNoDevice());
            return;
        }
        // Where the plug-in cannot be inspected the host still sees the 0 and
        // can look for the file itself.
        bool undecodable = false;
        // This check reads the file and not the plug-in, so it can explain a 0 without inspection.
        // If it finds nothing wrong, the full explanation is given only when there is a report to
        // base it on.
        const std::string why = WhyFileWillNotLoad(arguments[0].text, undecodable);
        if (undecodable)
            Report(site, name, "texture does not decode", call + " returned 0: " + why);
        else if (!why.empty() || haveBefore_)
            Report(site, name, "failure",
                   call + " returned 0: " + WhyTextureWillNotLoad(arguments[0].text, deviceBefore, before_));
    } else if (name == "VELT_TEXTURE_Release") {
        PgfxHandleState state{};
        // A release may leave other references, so a note is made only once the handle is dead. An
        // existing note is kept, so a second release of a dead handle does not replace the line
        // that really freed it.
        if (handleArgument() != 0 && inspector_.Handle(PGFX_HANDLE_TEXTURE, handleArgument(), state) && !state.Live &&
            !textureGone_.Contains(handleArgument()))
            textureGone_.Insert(handleArgument(), "its last reference was released " + at);
    } else if (name == "VELT_PARTICLE_EMITTER_Create" || name == "VELT_PARTICLE_EMITTER_Clone") {
        if (result.integer != 0) {
            // A Release of this number before it was given out said nothing about it.
            emitterReleasedAt_.Erase(result.integer);
            return;
        }
        failedEmitterAt_ = "the " + name.substr(std::string("VELT_PARTICLE_EMITTER_").size()) + " at " + site.Text() +
                           " returned 0";
        if (!deviceBefore) {
            HoldFailure(site, name, call + " returned 0: " + WhyNoDevice());
            return;
        }
        std::string why;
        // This cause shows in the arguments alone, so it is told even where the plug-in cannot be
        // inspected. The causes after it need the report from before the call, and without one
        // nothing is claimed.
        if (name == "VELT_PARTICLE_EMITTER_Create" && arguments[0].integer < 1) {
            why = "MaxParticlesForThisEmitter is " + std::to_string(arguments[0].integer) +
                  ": an emitter needs room for at least 1 particle";
        } else if (!haveBefore_) {
            return;
        } else if (name == "VELT_PARTICLE_EMITTER_Clone") {
            PgfxHandleState state{};
            // A source that names nothing was warned about before the call.
            if (inspector_.Handle(PGFX_HANDLE_EMITTER, handleArgument(), state) && !state.Live) return;
            why = "the copy's room for its particles could not be had";
        } else if (before_.NextEmitterHandle == 0) {
            why = "every emitter handle has been given out";
        } else {
            why = "room for " + std::to_string(arguments[0].integer) +
                  " particles (their records and a vertex buffer of as many quads) could not be had: the capacity "
                  "is too large for memory";
        }
        Report(site, name, "failure", call + " returned 0: " + why);
    } else if (name == "VELT_PARTICLE_EMITTER_Release") {
        emitterReleasedAt_.Insert(handleArgument(), at);
    } else if (name == "VELT_PARTICLE_EMITTER_ReleaseAll") {
        releaseAllAt_ = at;
    } else if (name == "VELT_SPRITE_Create") {
        if (result.integer == kNoSprite) {
            failedSpriteAt_ = "the VELT_SPRITE_Create at " + site.Text() + " returned it";
            Report(site, name, "failure",
                   call + " returned " + NoSpriteHex() + " (" + NoSpriteDecimal() + "): all " + std::to_string(kSpriteSlots) +
                       " sprites are in use. Release the ones no longer drawn with VELT_SPRITE_Release, or all of "
                       "them with VELT_SPRITE_ResetForNewRoom");
            return;
        }
        // The slot's number moves from gone to live, so that an older sprite's fate is not told
        // about this one.
        liveSprites_.insert(result.integer);
        spriteGone_.erase(result.integer);
    } else if (name == "VELT_SPRITE_Release") {
        // Only a sprite known to be live gets the note, so a repeated release keeps the place of
        // the first.
        if (liveSprites_.erase(handleArgument())) spriteGone_[handleArgument()] = "it was released " + at;
    } else if (name == "VELT_SPRITE_ResetForNewRoom") {
        for (std::int32_t sprite : liveSprites_)
            spriteGone_[sprite] = "VELT_SPRITE_ResetForNewRoom freed every sprite " + at;
        liveSprites_.clear();
    } else if (name == "VELT_SPRITE_AddToDrawList") {
        // Set before the inspection can fail, because the fade checks need to know that the
        // channels were emptied in any case.
        channelsEmptiedThisFrame_ = true;
        PgfxInspection after{};
        if (!haveBefore_ || !Inspect(after)) return;
        for (int c = 0; c <= kLastChannel; ++c) {
            // A count that rose during the call was raised by it: 2 before and 3 after make one
            // drop. A count that stayed or fell is skipped, which also keeps the unsigned
            // subtraction from wrapping. The sum lets CheckLastFrame tell these drops from the
            // fades' own.
            if (after.QuadsDroppedThisFrame[c] <= before_.QuadsDroppedThisFrame[c]) continue;
            dropsByCallsThisFrame_[c] += after.QuadsDroppedThisFrame[c] - before_.QuadsDroppedThisFrame[c];
            Report(site, name, "dropped",
                   call + ": the quad was dropped: channel " + std::to_string(c) + " already held " +
                       std::to_string(kQuadsPerChannel) + " quads this frame (" + std::to_string(kQuadsPerChannel) +
                       " single quads per channel per frame at most); spread the sprites over more channels");
        }
    } else if (name == "VELT_InitForNewGameLoop") {
        channelsEmptiedThisFrame_ = true;
    }

    // Setting the background colour is left out, so that the remembered place stays that of the
    // fade itself, where the frame checks point their warnings.
    if (IsFade(name) && name != "VELT_GRAPHICS_FullScreenFadeOut_2_SetBackgroundColour") {
        fadeSite_ = site;
        fadeFunction_ = name;
        pilingFrames_ = 0;
    }
    // The ninth argument names the texture for the layers, and an empty name asks for none. The
    // fade still runs when it will not load, so this is judged from the file, the device and the
    // slots, not from a result.
    if (name == "VELT_GRAPHICS_FullScreenFadeOut_2" && arguments.size() == 9 && !arguments[8].text.empty()) {
        bool undecodable = false;
        std::string why = deviceBefore ? WhyFileWillNotLoad(arguments[8].text, undecodable) : WhyNoDevice();
        if (why.empty() && haveBefore_ && before_.LiveTextures >= kTextureSlots)
            why = "all " + std::to_string(kTextureSlots) + " texture slots are in use";
        if (!why.empty())
            Report(site, name, undecodable ? "texture does not decode" : "failure",
                   call + ": the layers' texture will not load, so they are drawn untextured: " + why);
    }
}

}  // namespace pgfx::host
