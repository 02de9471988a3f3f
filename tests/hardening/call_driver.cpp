/*
 * Runs random sessions of script calls, engine events, clock changes and device faults against the
 * plug-in and compares the outcome with a model of what it should do. RunEpisode draws a setup and
 * then one step after another from a Choices source; Execute carries a step out, and CheckAfter
 * moves the model on and holds the plug-in's global records against it. Steps hold plain numbers
 * and name indexes, so a list can be replayed, sent through a pipe by a child process, and shrunk.
 * That state is global, so a process runs one session at a time, between BeginEpisode and
 * EndEpisode.
 */
#include "hardening/call_driver.h"

#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cfloat>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "d3d9/software_device.h"
#include "display/display.h"
#include "fades/fades.h"
#include "hardening/plugin_reset.h"
#include "engine/host_engine.h"
#include "particles/emitters.h"
#include "plugin/ags_interface.h"
#include "plugin/exports.h"
#include "plugin/handshake.h"
#include "plugin/plugin_state.h"
#include "plugin/script_table.h"
#include "render/particle_buffer.h"
#include "render/renderer.h"
#include "engine/script_call.h"
#include "sprites/sprite_table.h"
#include "support/float_bits.h"
#include "support/linked_list.h"
#include "textures/builtin_textures.h"
#include "textures/texture_cache.h"
#include "win32/win32_types.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces these sanitizers with macros, while Clang answers __has_feature. The Clang
// question sits in a nested condition because a preprocessor without __has_feature could not parse
// the call if it stood beside the defined() test.
#define PGFX_HARDENING_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PGFX_HARDENING_SANITIZED 1
#endif
#endif
#ifdef PGFX_HARDENING_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

// UndefinedBehaviorSanitizer ends the process without calling the death
// callback; aborting instead lets the signal handler below print the steps.
extern "C" const char* __ubsan_default_options() { return "abort_on_error=1:print_stacktrace=1"; }

#if defined(__SANITIZE_ADDRESS__)
// Let an allocation that cannot be had return null, as malloc does without
// the sanitizer, instead of ending the run: scripts may ask for emitters of
// two billion particles, and the plug-in must cope with the refusal.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The Clang branch of the same hook. The two definitions sit in exclusive branches, since defining
// the function twice would not compile.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif
#endif

namespace pgfx::hardening {

namespace {

using host::ScriptType;

// A recognisable bit pattern used as a bad handle or count. The value does not fit a signed 32-bit
// integer, so it is written unsigned and cast, which makes it negative.
constexpr std::int32_t kDeadFood = static_cast<std::int32_t>(0xDEADF00Du);
// The time between two Frame steps. DescribeStep has the same 25 ms written out in its text, so
// the two must change together.
constexpr std::uint32_t kFrameMilliseconds = 25;
// Emitters this small must always be created once the device is there.
constexpr std::int32_t kSurelyCreatable = 5000;
// Bounds the pools of returned handles, so that long sessions do not grow them without end.
constexpr std::size_t kPoolLimit = 256;

// The cast to unsigned keeps the upper half of the 64-bit argument zero. For -1.0f the bits are
// 0xBF800000, and the argument becomes 0x00000000BF800000 rather than a sign-extended negative
// number.
std::int64_t FloatArg(float value) { return static_cast<std::uint32_t>(BitsFromFloat(value)); }
std::int64_t FloatBitsArg(std::uint32_t bits) { return bits; }

// The array's length is deduced, so a table can gain entries without a count to update. One Below
// draw is spent per pick, and repeating an entry in a table raises its odds.
template <typename T, std::size_t N>
T Pick(Choices& choices, const T (&values)[N]) {
    return values[choices.Below(N)];
}

// Picks one of 2^20 evenly spaced values starting at low, so -1000 to 1000 moves in steps of about
// 0.002. One draw is used whatever the range.
float Uniform(Choices& choices, float low, float high) {
    return low + (high - low) * static_cast<float>(choices.Below(1u << 20)) / static_cast<float>(1u << 20);
}

// Half of the draws come from the table of edge values, a quarter are raw 32-bit patterns, and a
// quarter are small numbers: Below(316) - 16 runs from -16 to 299, which covers colour values and
// low indexes with a margin on both sides.
std::int32_t HostileInt(Choices& choices) {
    static constexpr std::int32_t kValues[] = {0,   1,    -1,   2,     7,     INT_MIN, INT_MAX, kDeadFood,
                                               255, 256,  -256, 1023,  1024,  4096,    65536,   0x7FFFFFF0};
    switch (choices.Below(4)) {
        case 0: return static_cast<std::int32_t>(choices.Bits32());
        case 1: return static_cast<std::int32_t>(choices.Below(316)) - 16;
        default: return Pick(choices, kValues);
    }
}

// Two draws in five come from the table of special values, one is a raw bit pattern, and two are
// ordinary numbers in ranges that suit speeds, angles and positions. Table entries stay integers
// from end to end, so a signalling NaN or a NaN payload is not altered by passing through a float.
std::int64_t HostileFloat(Choices& choices) {
    static constexpr std::uint32_t kBits[] = {
        0x00000000u, 0x80000000u,  // +0, -0
        0x3F800000u, 0xBF800000u,  // 1, -1
        0x3F000000u, 0x42B40000u,  // 0.5, 90
        0xC3340000u, 0x43B44000u,  // -180, 360.5
        0x00000001u, 0x00800000u,  // the smallest denormal, FLT_MIN
        0x7F7FFFFFu, 0xFF7FFFFFu,  // FLT_MAX, -FLT_MAX
        0x7149F2CAu, 0xF149F2CAu,  // 1e30, -1e30
        0x501502F9u,               // 1e10
        0x7F800000u, 0xFF800000u,  // +inf, -inf
        0x7FC00000u, 0xFFC00000u,  // quiet NaNs
        0x7F800001u, 0x7FC12345u,  // a signalling NaN, a NaN with a payload
    };
    switch (choices.Below(5)) {
        case 0: return FloatBitsArg(choices.Bits32());
        case 1: return FloatArg(Uniform(choices, -1000.0f, 1000.0f));
        case 2: return FloatArg(Uniform(choices, 0.0f, 640.0f));
        default: return FloatBitsArg(Pick(choices, kBits));
    }
}

// Evolve runs one step per 0.1 s of the time it is given, up to its horizon
// (at most 600 s); longer times skip their start. Short times, times past
// the horizon and the special values.
std::int64_t EvolveTime(Choices& choices) {
    static constexpr std::uint32_t kBits[] = {
        0x00000000u, 0x80000000u, 0xBF800000u, 0x7FC00000u, 0x7F800000u, 0xFF800000u, 0x7149F2CAu,
        0x7F7FFFFFu, 0x00000001u, 0x3D4CCCCDu /* 0.05 */, 0x3DCCCCCDu /* 0.1 */, 0x3F000000u /* 0.5 */,
        0x3F800000u, 0x40400000u /* 3 */, 0x41200000u /* 10 */,
    };
    return FloatBitsArg(Pick(choices, kBits));
}

// The length is tested first because text.size() - n would wrap around for a text shorter than the
// suffix.
bool EndsWith(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Ignores case and accepts the name anywhere in the text, so a path that ends in the file name
// counts too. The cast to unsigned char is needed because std::tolower is undefined for negative
// char values, which names with bytes above 0x7F can hold.
bool MentionsSmoke(const char* name) {
    if (!name) return false;
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("smoke.tga") != std::string::npos;
}

// A NaN is the one value that differs from itself; it is printed with its bits, since the payload
// would otherwise be lost from the report. Nine significant digits are enough to get the exact
// float back from other finite values.
std::string FloatText(std::uint32_t bits) {
    const float value = FloatFromBits(static_cast<std::int32_t>(bits));
    char text[64];
    if (value != value) {
        std::snprintf(text, sizeof text, "nan(0x%08x)", bits);
    } else {
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    }
    return text;
}

// Makes an arbitrary name printable on one line: a backslash is doubled and bytes outside 0x20 to
// 0x7E become \xNN, so a newline shows as \x0A. After 48 bytes the text is cut and the full length
// is added, so a 300-byte name ends with (300 characters).
std::string QuotedName(const char* name) {
    if (!name) return "null";
    const std::size_t length = std::strlen(name);
    std::string text = "\"";
    for (std::size_t i = 0; i < length && i < 48; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '\\') {
            text += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            text += escape;
        } else {
            text += static_cast<char>(c);
        }
    }
    text += "\"";
    if (length > 48) text += " (" + std::to_string(length) + " characters)";
    return text;
}

// The device's fault counters, by number: which kind of call fails.
constexpr const char* kFaultNames[] = {"vertex buffer locks", "index buffer locks", "vertex buffer creations",
                                       "index buffer creations", "texture creations", "back buffer queries",
                                       "texture locks"};

// Maps a fault number to the device's counter. The order must match kFaultNames, because
// DescribeStep names the fault by the same number; an entry added to one list belongs at the same
// place in the other. The remainder keeps a number past the end inside the array.
int* FaultCounter(sw::FaultInjection& faults, std::int64_t kind) {
    int* const counters[] = {&faults.failVertexBufferLocks, &faults.failIndexBufferLocks,
                             &faults.failCreateVertexBuffer, &faults.failCreateIndexBuffer,
                             &faults.failCreateTexture,      &faults.failGetBackBuffer,
                             &faults.failTextureLocks};
    return counters[static_cast<std::size_t>(kind) % std::size(counters)];
}

// A counter of -1 counts as set too: it stands for failing all calls of that kind until a later
// step changes it.
bool AnyFault(sw::FaultInjection& faults) {
    for (std::int64_t kind = 0; kind < static_cast<std::int64_t>(std::size(kFaultNames)); ++kind)
        if (*FaultCounter(faults, kind) != 0) return true;
    return false;
}

// Not owned. The CallDriver destructor clears it when it points to that driver, so a crash later
// on does not print through a dead object.
const CallDriver* gDeathDriver = nullptr;
std::string gDeathContext;

// One death can arrive here twice, first from the sanitizer's callback and then from the abort
// signal, so the flag lets the steps be printed once. It is raised before printing, so a crash
// during the printing does not start it again.
void PrintOnDeath() {
    static bool printed = false;
    if (!gDeathDriver || printed) return;
    printed = true;
    std::fprintf(stderr, "\n=== the random-call driver was running: %s\n", gDeathContext.c_str());
    gDeathDriver->PrintRecentSteps(40);
}

// After printing, the default action is restored and the signal raised again, so the process still
// ends by the signal that hit it. A waiting parent then sees the real signal number, which
// ChildEnd puts in its report.
void OnFatalSignal(int signal) {
    PrintOnDeath();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

// ---------------------------------------------------------------- choices

std::uint32_t SeededChoices::Bits32() {
    // The splitmix64 generator: the state moves by a fixed odd step, and the multiplications and
    // shifts scramble a copy of it. The result depends on nothing but the starting state and the
    // number of draws so far, so a seed repeats its session exactly. Bits 16 to 47 of the
    // scrambled value are returned.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 16);
}

// Reads little-endian, so the bytes 0x34 0x12 give 0x1234. Past the end of the data the missing
// bytes read as zero and the position still moves on, so a step begun near the end can be
// completed with zeros.
std::uint32_t ByteChoices::Take(int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        const std::uint32_t byte = position_ < size_ ? data_[position_] : 0;
        ++position_;
        value |= byte << (8 * i);
    }
    return value;
}

// Takes as few input bytes as the range needs, so short inputs still describe many steps: one byte
// up to n = 256, two up to 65536, otherwise four. For n = 1000 the bytes 0xE8 0x07 read as 2024
// and give 24. A range of one value or none consumes nothing.
std::uint32_t ByteChoices::Below(std::uint32_t n) {
    if (n <= 1) return 0;
    return Take(n <= 256 ? 1 : n <= 65536 ? 2 : 4) % n;
}

std::uint32_t ByteChoices::Bits32() { return Take(4); }

// ---------------------------------------------------------------- model

// The host's side of a session and what the driver expects of the plug-in.
struct CallDriver::Model {
    std::unique_ptr<host::Engine> engine;
    sw::SoftwareDevice* device = nullptr;
    std::vector<void*> addresses;
    std::uint32_t ticks = 1000;
    bool shutDown = false;
    std::int32_t result = 0;  // of the last call

    // Values to hand back: every handle returned so far, live or not.
    std::vector<std::int32_t> textures, emitters, sprites;
    // The highest handles seen so far. DrawArgument offers the number after each, a handle that
    // probably does not exist yet but looks plausible.
    std::int32_t highestTexture = 0;
    std::uint32_t highestEmitter = 0;
    // The cache's slots: a new entry takes the lowest free slot, and its
    // handle is the slot's generation times 4096 plus the slot plus one; a
    // last release frees the slot and moves its generation on.
    std::bitset<kTextureSlots> slotBusy;
    std::vector<std::uint32_t> slotGeneration = std::vector<std::uint32_t>(kTextureSlots, 0);
    // Predicts the handle of the next new texture. With 4096 slots, slots 0 and 1 busy and slot 2
    // freed once before, it gives 1 * 4096 + 2 + 1 = 4099. A full cache gives 0, the value for no
    // texture.
    std::int32_t NextTextureHandle() const {
        std::uint32_t slot = 0;
        while (slot < kTextureSlots && slotBusy[slot]) ++slot;
        if (slot == kTextureSlots) return 0;
        return static_cast<std::int32_t>(slotGeneration[slot] * kTextureSlots + slot + 1);
    }
    void TakeTextureSlot(std::int32_t handle) { slotBusy.set(static_cast<std::uint32_t>(handle - 1) % kTextureSlots); }
    // The reverse of the handle formula: (4099 - 1) % 4096 is slot 2 again, whatever the
    // generation. Because the generation moves on, the next texture in this slot gets a different
    // handle, and the released one must no longer name anything.
    void FreeTextureSlot(std::int32_t handle) {
        const std::uint32_t slot = static_cast<std::uint32_t>(handle - 1) % kTextureSlots;
        slotBusy.reset(slot);
        ++slotGeneration[slot];
    }

    // Live texture references by name.
    struct TextureRef {
        std::int32_t handle;
        std::uint32_t references;
        std::uint32_t width, height;  // 0: not known
    };
    // Keyed by the name as the script passed it. Loading a live name again adds a reference to the
    // same handle, while a new name takes a slot of its own.
    std::map<std::string, TextureRef> liveTextures;
    // The file whose texture the layered fade holds one reference on (null:
    // none), and the file of the last fade-out that loaded one, which a
    // fade-in on its own loads again.
    const FileName* fadeHeld = nullptr;
    // Like fadeHeld, this points into the names kept by folders_ and owns nothing. It outlives
    // fadeHeld: when a fade ends, its reference goes but the file stays known for a later fade-in.
    const FileName* fadeFile = nullptr;
    std::set<std::uint32_t> liveEmitters;
    std::bitset<kSpriteSlots> liveSprites;
    // What the two room tests are expected to remember before their first call. Asking about room
    // 99999 first must therefore report no change, and that number is among those DrawArgument
    // offers.
    std::int32_t lastRoom = 99999, lastRoomSecond = 99999;
    bool deviceInitialised = false;
    bool preloadDone = false;
    // The device was told to fail calls when the step began: whatever needs
    // the device may fail then, so only consistency is checked.
    bool faulty = false;
    // False once the preload ran while the device failed calls: which of
    // its files loaded is not known, so textures are no longer followed.
    bool texturesKnown = true;

    // Duplicates are kept, so a handle that was returned often is also handed back often. From 256
    // values on, a new value overwrites an old one instead of growing the pool.
    void Remember(std::vector<std::int32_t>& pool, std::int32_t value, Choices* choices = nullptr) {
        if (pool.size() < kPoolLimit) {
            pool.push_back(value);
        } else {
            pool[choices ? choices->Below(kPoolLimit) : pool.size() % kPoolLimit] = value;
        }
    }
};

// Throws nothing of its own on a setup problem: the reason is left in error_, and RunEpisode
// reports it as its failure instead of starting a session.
CallDriver::CallDriver() : model_(std::make_unique<Model>()) {
    folders_ = std::make_unique<FileFolders>();
    if (!folders_->ok()) {
        error_ = folders_->error();
        return;
    }
    std::string why;
    if (!host::ParseScriptHeader(ScriptHeader(), declarations_, &why)) {
        error_ = "the plug-in's script header does not parse: " + why;
        return;
    }
    // Steps name a function by its index in these declarations, so a header that declares more or
    // fewer functions than the plug-in's table is refused before any call is made.
    if (declarations_.size() != kScriptFunctionCount)
        error_ = "the script header declares " + std::to_string(declarations_.size()) + " functions";
}

CallDriver::~CallDriver() {
    if (gDeathDriver == this) gDeathDriver = nullptr;
}

// Later calls only swap the driver and the context, while the handlers are installed once per
// process. Passing null silences the report, since PrintOnDeath tests the pointer.
void PrintStepsOnDeath(const CallDriver* driver, std::string context) {
    gDeathDriver = driver;
    gDeathContext = std::move(context);
    static bool installed = false;
    if (installed) return;
    installed = true;
#ifdef PGFX_HARDENING_SANITIZED
    // AddressSanitizer and ThreadSanitizer reports; they handle the memory faults themselves.
    __sanitizer_set_death_callback(&PrintOnDeath);
    std::signal(SIGABRT, &OnFatalSignal);
#else
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal, &OnFatalSignal);
#endif
}


// ---------------------------------------------------------------- sessions

void CallDriver::BeginEpisode(const EpisodeSetup& setup) {
    setup_ = setup;
    Model& m = *model_;
    // Drops what the model knew of the last session. The device is a plain pointer here, so
    // EndEpisode must have released it before, or its reference would be lost.
    m = Model{};
    ResetPluginState();
    const std::string& folder = setup.smokePresent ? folders_->complete() : folders_->withoutSmoke();
    // The working folder belongs to the whole process. Entering one folder or the other decides
    // whether Smoke.tga can be found by the names that scripts and the preload use.
    if (chdir(folder.c_str()) != 0) error_ = "cannot enter " + folder;
    m.engine = std::make_unique<host::Engine>(setup.engineVersion);
    m.engine->SetOffersViewportFunctions(setup.viewportFunctions);
    m.device = sw::SoftwareDevice::Create(setup.backBufferWidth, setup.backBufferHeight,
                                          setup.alphaBackBuffer ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8);
    // The clock is set before startup, so that any time the plug-in reads while starting already
    // belongs to this session.
    win32::SetTickCount(m.ticks);
    // The script functions are registered during startup, so their addresses can be looked up only
    // afterwards. They are stored in the order of the declarations, which lets step.function index
    // both lists.
    AGS_EngineStartup(m.engine.get());
    for (const host::ScriptDeclaration& declaration : declarations_)
        m.addresses.push_back(m.engine->Registered(declaration.name));
}

// The plug-in is reset while the device and the engine still exist, because its state may refer to
// both. The device goes next, and RunEpisode counts the device objects left over after this
// returns.
void CallDriver::EndEpisode() {
    Model& m = *model_;
    ResetPluginState();
    if (m.device) m.device->Release();
    m.device = nullptr;
    m.engine.reset();
}

void CallDriver::Execute(const Step& step) {
    Model& m = *model_;
    // Read before the step runs, because the step itself may use up a counter, and CheckAfter must
    // still know that failures were possible. A Fault step therefore affects the checks from the
    // next step on.
    m.faulty = m.device && AnyFault(m.device->Faults());
    switch (step.kind) {
        case Step::Kind::Call: {
            const host::ScriptDeclaration& declaration = declarations_[step.function];
            std::intptr_t slots[host::kMaxScriptArguments] = {};
            for (std::size_t i = 0; i < declaration.parameters.size(); ++i) {
                const std::int64_t value = step.args[i];
                switch (declaration.parameters[i].type) {
                    case ScriptType::String:
                        // Strings travel in a step as an index into the name list, with a negative
                        // number for null. The pointer is made here, at the last moment, so a
                        // recorded step stays meaningful in another process.
                        slots[i] = value < 0 ? 0 : reinterpret_cast<std::intptr_t>(folders_->names()[value].text);
                        break;
                    case ScriptType::Float:  // the bit pattern, zero-extended, as the engine passes it
                        slots[i] = static_cast<std::intptr_t>(static_cast<std::uint32_t>(value));
                        break;
                    default:  // ints sign-extended, bools 0 or 1
                        slots[i] = static_cast<std::intptr_t>(static_cast<std::int32_t>(value));
                        break;
                }
            }
            m.result = host::CallWithSlots(m.addresses[step.function], slots, declaration.parameters.size());
            ++callsMade_;
            break;
        }
        case Step::Kind::Frame: {
            // Unsigned, so the clock wraps to small values as the real tick count does. A Tick
            // step that sets it just below the limit makes the next frames cross the wrap.
            m.ticks += kFrameMilliseconds;
            win32::SetTickCount(m.ticks);
            // The cast to the interface comes first, since the base part of an object need not lie
            // at the object's own address. The plug-in receives the pointer as a bare integer and
            // must get the interface's address.
            const auto device = reinterpret_cast<std::intptr_t>(static_cast<IDirect3DDevice9*>(m.device));
            AGS_EngineOnEvent(ags::AGSE_PRESCREENDRAW, device);
            AGS_EngineOnEvent(ags::AGSE_PREGUIDRAW, 0);
            AGS_EngineOnEvent(ags::AGSE_POSTSCREENDRAW, 0);
            break;
        }
        case Step::Kind::Event: {
            std::intptr_t data = 0;
            // The second argument selects the data: 0 passes zero, 1 the device, and 2 the number
            // in the third argument. The device is named by a code because its address changes
            // from one run to the next.
            if (step.args[1] == 1) data = reinterpret_cast<std::intptr_t>(static_cast<IDirect3DDevice9*>(m.device));
            if (step.args[1] == 2) data = static_cast<std::intptr_t>(step.args[2]);
            AGS_EngineOnEvent(static_cast<int>(step.args[0]), data);
            break;
        }
        case Step::Kind::Viewport:
            m.engine->SetViewport(static_cast<int>(step.args[0]), static_cast<int>(step.args[1]));
            break;
        case Step::Kind::Tick:
            m.ticks = static_cast<std::uint32_t>(step.args[0]);
            win32::SetTickCount(m.ticks);
            break;
        case Step::Kind::Shutdown:
            // Later steps still run after a shutdown, so calls into a plug-in that has been shut
            // down are exercised as well. The flag keeps DrawStep from drawing a second shutdown.
            AGS_EngineShutdown();
            m.shutDown = true;
            break;
        case Step::Kind::Fault:
            if (m.device) *FaultCounter(m.device->Faults(), step.args[0]) = static_cast<int>(step.args[1]);
            break;
    }
    ++stepsRun_;
}

// ---------------------------------------------------------------- checks

bool CheckPluginRecords(std::string& why) {
    // Uses nothing but the plug-in's own globals, no model, and stops at the first broken rule
    // with a text in why. Both flags must be down because a step has fully returned by the time
    // this is called.
    if (gHandshake.ScriptBusy.load() != 0 || gHandshake.DrawingBusy.load() != 0) {
        why = "a handshake flag is still raised between calls (script " + std::to_string(gHandshake.ScriptBusy.load()) +
              ", drawing " + std::to_string(gHandshake.DrawingBusy.load()) + ")";
        return false;
    }
    if (gRenderer.Initialised) {
        if (gRenderer.ChannelCount != kChannelCount) {
            why = "the renderer has " + std::to_string(gRenderer.ChannelCount) + " channels";
            return false;
        }
        for (std::uint32_t c = 0; c < gRenderer.ChannelCount; ++c) {
            if (gRenderer.Channels[c].QuadCount > gRenderer.SlotsPerChannel) {
                why = "channel " + std::to_string(c) + " holds " + std::to_string(gRenderer.Channels[c].QuadCount) +
                      " quads";
                return false;
            }
        }
    }
    if (gEmitters.List) {
        std::int32_t nodes = 0;
        std::set<std::uint32_t> handles;
        for (const ListNode* node = gEmitters.List->Head; node; node = node->Next, ++nodes) {
            const auto* e = static_cast<const ParticleEmitter*>(node->Element);
            // Handles must be unique and not 0. The test also ends the walk if the links ever form
            // a loop, because the first node met again brings a handle already in the set.
            if (e->Handle == 0 || !handles.insert(e->Handle).second) {
                why = "emitter handle " + std::to_string(e->Handle) + " is 0 or given twice";
                return false;
            }
            if (e->Capacity == 0 || e->MaxParticles != e->Capacity || e->LiveCount > e->Capacity || !e->Particles) {
                why = "emitter " + std::to_string(e->Handle) + " holds " + std::to_string(e->LiveCount) +
                      " particles for a capacity of " + std::to_string(e->Capacity);
                return false;
            }
            // The buffer must be made for exactly the emitter's capacity: a smaller one could not
            // hold a quad for each particle, and a count above the capacity would mean writing
            // past its end.
            if (!e->Buffer || e->Buffer->Capacity != e->Capacity || e->Buffer->QuadCount > e->Capacity ||
                !e->Buffer->VertexBuffer) {
                why = "emitter " + std::to_string(e->Handle) + " has no fitting particle buffer";
                return false;
            }
        }
        // Each emitter owns one particle buffer in the renderer's list, so the two lists must have
        // equal length. A buffer list that does not exist counts as empty.
        const std::int32_t buffers = gRenderer.ParticleBuffers ? gRenderer.ParticleBuffers->Count : 0;
        if (nodes != gEmitters.List->Count || buffers != nodes) {
            why = "the emitter list counts " + std::to_string(gEmitters.List->Count) + " and links " +
                  std::to_string(nodes) + " emitters, with " + std::to_string(buffers) + " particle buffers";
            return false;
        }
    }
    // Checked even when no fade is running, since the count is stored as soon as a script gives
    // it. Scripts are given counts such as -3 and INT_MAX, which must have been brought into
    // range.
    if (gLayeredFade.NumLayers < 1 || gLayeredFade.NumLayers > kMaxFadeLayers) {
        why = "the layered fade has " + std::to_string(gLayeredFade.NumLayers) + " layers";
        return false;
    }
    // Written as the negation of what must hold, so a NaN fails: its comparison with 0 is false.
    // The upper bound excludes infinity.
    if (gRenderer.Initialised && !(gDisplay.ScaleX > 0.0f && gDisplay.ScaleY > 0.0f && gDisplay.ScaleX <= FLT_MAX &&
                                   gDisplay.ScaleY <= FLT_MAX)) {
        why = "the display scale is " + FloatText(static_cast<std::uint32_t>(BitsFromFloat(gDisplay.ScaleX))) +
              " x " + FloatText(static_cast<std::uint32_t>(BitsFromFloat(gDisplay.ScaleY)));
        return false;
    }
    return true;
}

// Must run exactly once after each Execute, because it moves the model on as well as checking it.
// First come the changes an event can cause, then the prediction for the function called, then the
// records as a whole. The first mismatch is put in why and ends the checks.
bool CallDriver::CheckAfter(const Step& step, std::string& why) {
    Model& m = *model_;
    const bool wasInitialised = m.deviceInitialised;
    m.deviceInitialised = gPlugin.DeviceInitialised != 0;
    if (m.deviceInitialised && !wasInitialised) m.liveSprites.reset();  // the capture empties the sprite table
    if (gPlugin.PreloadDone && !m.preloadDone) {
        m.preloadDone = true;
        // With failing calls it cannot be known which built-in files took a slot. From here on
        // slot numbers cannot be predicted, so the texture checks are switched off for the rest of
        // the session.
        if (m.faulty) m.texturesKnown = false;
        for (const char* name : kPreloadTextureFiles) {
            // A missing file takes no slot, so the files after it move down by one. Skipping it
            // here keeps the predicted handles in step with the cache.
            if (!setup_.smokePresent && MentionsSmoke(name)) continue;
            auto live = m.liveTextures.find(name);
            if (live != m.liveTextures.end()) {
                // A script may have loaded a built-in file before the preload ran. The preload
                // then adds a reference to that entry instead of taking a new slot.
                ++live->second.references;
                continue;
            }
            if (!m.texturesKnown) break;
            const std::int32_t handle = m.NextTextureHandle();
            m.TakeTextureSlot(handle);
            m.liveTextures[name] = {handle, 1, 8, 8};
            const TextureEntry& entry = GetTextureEntry(handle);
            if (!entry.DeviceTexture || entry.ImageWidth != 8 || entry.ImageHeight != 8) {
                why = std::string("the built-in texture ") + QuotedName(name) + " is not entry " + std::to_string(handle);
                return false;
            }
        }
    }

    // One reference of the texture loaded under `text` given back.
    const auto releaseName = [&](const std::string& text) {
        if (!m.texturesKnown) return;
        auto it = m.liveTextures.find(text);
        if (it == m.liveTextures.end()) return;
        const std::int32_t handle = it->second.handle;
        // The handle was copied beforehand because erasing the entry invalidates the iterator. The
        // text may be the map's own key, so it must not be used after the erase either.
        if (--it->second.references == 0) {
            m.liveTextures.erase(it);
            m.FreeTextureSlot(handle);
            const TextureEntry& entry = GetTextureEntry(handle);
            if (entry.DeviceTexture || entry.ImageWidth || entry.ImageHeight)
                why = "texture " + std::to_string(handle) + " still has its texture after its last release";
        } else if (!GetTextureEntry(handle).DeviceTexture) {
            why = "texture " + std::to_string(handle) + " lost its texture while still referenced";
        }
    };
    if (step.kind == Step::Kind::Call) {
        const host::ScriptDeclaration& declaration = declarations_[step.function];
        const std::string& name = declaration.name;
        const auto arg = [&](int i) { return static_cast<std::int32_t>(step.args[i]); };
        const auto fileAt = [&](int i) -> const FileName* {
            return step.args[i] < 0 ? nullptr : &folders_->names()[step.args[i]];
        };
        // A texture load, by script or by the layered fade, that gave `handle`.
        const auto checkLoad = [&](const FileName* file, std::int32_t handle) {
            if (!m.texturesKnown) return;
            const char* text = file ? file->text : nullptr;
            // Before the device has been captured, and for a null name, a load must give 0.
            // Nothing is recorded then, so the model's slots stay as they are.
            if (!m.deviceInitialised || !text) {
                if (handle != 0) why = "a load gave handle " + std::to_string(handle) + " before the device or for null";
                return;
            }
            FileKind kind = file->kind;
            if (!setup_.smokePresent && MentionsSmoke(text)) kind = FileKind::Refused;
            auto live = m.liveTextures.find(text);
            // Looked up before the file's kind is considered: a name that is live needs no new
            // read of the file, so it must return the same handle whatever the device or folder
            // would do now.
            if (live != m.liveTextures.end()) {
                if (handle != live->second.handle) {
                    why = "loading " + QuotedName(text) + " again gave " + std::to_string(handle) + ", not " +
                          std::to_string(live->second.handle);
                    return;
                }
                ++live->second.references;
            } else if (kind == FileKind::Refused) {
                if (handle != 0) why = QuotedName(text) + " must not load, yet gave handle " + std::to_string(handle);
                return;
            } else if (handle == 0) {
                // Only files marked Good are required to load, and not while the device fails
                // calls. For the remaining kinds both outcomes are accepted, and a handle that
                // does come back is checked like the others.
                if (kind == FileKind::Good && !m.faulty) why = QuotedName(text) + " failed to load";
                return;
            } else {
                for (const auto& [other, ref] : m.liveTextures) {
                    if (ref.handle == handle) {
                        why = QuotedName(text) + " got handle " + std::to_string(handle) + " of live " + QuotedName(other.c_str());
                        return;
                    }
                }
                if (handle != m.NextTextureHandle()) {
                    why = QuotedName(text) + " got handle " + std::to_string(handle) + ", not " +
                          std::to_string(m.NextTextureHandle()) + " (the lowest free slot in its generation)";
                    return;
                }
                m.TakeTextureSlot(handle);
                m.liveTextures[text] = {handle, 1, file->width, file->height};
            }
            const Model::TextureRef& ref = m.liveTextures[text];
            const TextureEntry& entry = GetTextureEntry(handle);
            // A width of 0 in the model means the size is not known, so the comparison is left out
            // and just the presence of a device texture is required.
            if (!entry.DeviceTexture || (ref.width && (entry.ImageWidth != ref.width || entry.ImageHeight != ref.height))) {
                why = QuotedName(text) + " loaded as " + std::to_string(entry.ImageWidth) + "x" +
                      std::to_string(entry.ImageHeight) + " without a texture, or the wrong size";
                return;
            }
            m.highestTexture = std::max(m.highestTexture, handle);
        };

        if (name == "VELT_TEXTURE_Load") {
            checkLoad(fileAt(0), m.result);
            if (m.result != 0) m.Remember(m.textures, m.result);
        } else if (name == "VELT_GRAPHICS_FullScreenFadeOut_2") {
            // The new load first, then the reference held before is given back.
            checkLoad(fileAt(8), gLayeredFade.FadeTexture);
            // The order matters when the same file is used again: the references go from 1 to 2
            // and back to 1, and the handle stays. Released first, the count would reach 0, the
            // slot would be freed and its generation raised, and the model would expect a new
            // handle.
            if (m.fadeHeld) releaseName(m.fadeHeld->text);
            m.fadeHeld = m.fadeFile = gLayeredFade.FadeTexture != 0 ? fileAt(8) : nullptr;
        } else if (name == "VELT_GRAPHICS_FullScreenFadeIn_2") {
            // A fade-in loads a texture when none is held but an earlier fade-out named one. If
            // that load fails, the file is forgotten as well, so the next fade-in expects no load.
            if (!m.fadeHeld && m.fadeFile) {
                checkLoad(m.fadeFile, gLayeredFade.FadeTexture);
                m.fadeHeld = m.fadeFile = gLayeredFade.FadeTexture != 0 ? m.fadeFile : nullptr;
            }
        } else if (name == "VELT_TEXTURE_Release" && m.texturesKnown) {
            for (auto it = m.liveTextures.begin(); it != m.liveTextures.end(); ++it) {
                if (it->second.handle != arg(0) || arg(0) == 0) continue;
                releaseName(it->first);
                // The release may have erased the entry the iterator points to, so the loop must
                // not advance it.
                break;
            }
        } else if ((name == "VELT_TEXTURE_GetWidth" || name == "VELT_TEXTURE_GetHeight") && m.texturesKnown) {
            std::int32_t expected = 0;
            bool known = true;
            for (const auto& [text, ref] : m.liveTextures) {
                if (ref.handle != arg(0) || arg(0) == 0) continue;
                // Sizes recorded as 0 are unknown, and then the result is not judged. With no
                // matching live name, known stays true and the expected size stays 0.
                known = ref.width != 0;
                expected = static_cast<std::int32_t>(name == "VELT_TEXTURE_GetWidth" ? ref.width : ref.height);
            }
            // A handle that names no live texture (never given, or released) has size 0.
            if (known && m.result != expected)
                why = name + "(" + std::to_string(arg(0)) + ") gave " + std::to_string(m.result) + ", not " +
                      std::to_string(expected);
        } else if (name == "VELT_PARTICLE_EMITTER_Create" || name == "VELT_PARTICLE_EMITTER_Clone") {
            const bool create = name == "VELT_PARTICLE_EMITTER_Create";
            const ParticleEmitter* source = create ? nullptr : FindEmitter(arg(0));
            // Success and refusal are two separate predictions with a gap between them. Creating
            // 5000 particles must work, creating 0 must not, and a request for two billion may go
            // either way, since it depends on the memory that can be had.
            const bool expected = gEmitters.Ready && (create ? arg(0) >= 1 && arg(0) <= kSurelyCreatable
                                                             : m.liveEmitters.count(static_cast<std::uint32_t>(arg(0))) != 0);
            const bool refused = !gEmitters.Ready || (create ? arg(0) < 1 : m.liveEmitters.count(static_cast<std::uint32_t>(arg(0))) == 0);
            const auto handle = static_cast<std::uint32_t>(m.result);
            if (handle != 0) {
                const ParticleEmitter* made = FindEmitter(m.result);
                // The insert is part of the test: it records the new handle and fails if that
                // handle was already live. A fresh emitter must stand still and be empty, and a
                // clone must have its source's capacity.
                if (refused || !m.liveEmitters.insert(handle).second || !made ||
                    made->Capacity != (create ? static_cast<std::uint32_t>(arg(0)) : made->Capacity) ||
                    made->Running != 0 || made->LiveCount != 0 || (source && made->Capacity != source->Capacity)) {
                    why = name + "(" + std::to_string(arg(0)) + ") gave " + std::to_string(m.result) +
                          ", which is refused, already live, or not a fresh emitter of that capacity";
                }
                m.highestEmitter = std::max(m.highestEmitter, handle);
                m.Remember(m.emitters, m.result);
            } else if (expected && !m.faulty) {
                why = name + "(" + std::to_string(arg(0)) + ") made no emitter";
            }
        } else if (name == "VELT_PARTICLE_EMITTER_Release") {
            m.liveEmitters.erase(static_cast<std::uint32_t>(arg(0)));
            if (arg(0) != 0 && FindEmitter(arg(0))) why = "emitter " + std::to_string(arg(0)) + " survived its release";
        } else if (name == "VELT_PARTICLE_EMITTER_ReleaseAll") {
            m.liveEmitters.clear();
        } else if (name == "VELT_SPRITE_Create") {
            // The table hands out the lowest free slot, so a slot released early is the next one
            // given. With no free slot the call must return kNoSprite, which also enters the pool
            // and is tried as a handle later.
            std::int32_t expected = kNoSprite;
            for (std::uint32_t i = 0; i < kSpriteSlots; ++i) {
                if (!m.liveSprites[i]) {
                    expected = static_cast<std::int32_t>(i);
                    break;
                }
            }
            if (m.result != expected)
                why = "VELT_SPRITE_Create gave " + std::to_string(m.result) + ", not " + std::to_string(expected);
            if (expected != kNoSprite) m.liveSprites.set(static_cast<std::uint32_t>(expected));
            m.Remember(m.sprites, m.result);
        } else if (name == "VELT_SPRITE_Release") {
            // As an unsigned number a negative handle becomes very large, so one comparison
            // rejects both ends of the range.
            const auto index = static_cast<std::uint32_t>(arg(0));
            if (index < kSpriteSlots) m.liveSprites.reset(index);
        } else if (name == "VELT_SPRITE_ResetForNewRoom") {
            m.liveSprites.reset();
        } else if (name == "VELT_HasGameRoomChanged" || name == "VELT_HasGameRoomChanged_SecondTest") {
            // The two functions keep separate memories, so asking one about a room must not change
            // the other's answer. Asking the same function twice about one room gives 1, if it is
            // new, and then 0.
            std::int32_t& memory = name == "VELT_HasGameRoomChanged" ? m.lastRoom : m.lastRoomSecond;
            const std::int32_t expected = arg(0) != memory ? 1 : 0;
            if (m.result != expected)
                why = name + "(" + std::to_string(arg(0)) + ") gave " + std::to_string(m.result) + " after room " +
                      std::to_string(memory);
            memory = arg(0);
        }
        if (!why.empty()) return false;
    } else {
        // Events may release emitters (spent, or all after a failed preload).
        for (auto it = m.liveEmitters.begin(); it != m.liveEmitters.end();)
            it = FindEmitter(static_cast<std::int32_t>(*it)) ? std::next(it) : m.liveEmitters.erase(it);
    }

    // A layered fade that is over gives its reference back at the next pre-screen draw.
    if (m.fadeHeld && !gLayeredFade.HoldsTexture) {
        releaseName(m.fadeHeld->text);
        // Only the held reference is forgotten. fadeFile stays set, so a later fade-in on its own
        // is expected to load the texture again.
        m.fadeHeld = nullptr;
        if (!why.empty()) return false;
    }

    if (!CheckPluginRecords(why)) return false;
    // One thread: neither side ever finds the other busy, so no poll is spent.
    if (gHandshake.ScriptWaitBudget.load() != 0 || gHandshake.DrawingWaitBudget.load() != 0) {
        why = "a poll budget was spent although no side ever waited";
        return false;
    }
    // After an event the model has already dropped the emitters that are gone, so this comparison
    // can then only find emitters the plug-in lists and no script was given.
    const std::int32_t listed = gEmitters.List ? gEmitters.List->Count : 0;
    if (listed != static_cast<std::int32_t>(m.liveEmitters.size())) {
        why = "the plug-in lists " + std::to_string(listed) + " emitters, the scripts hold " +
              std::to_string(m.liveEmitters.size());
        return false;
    }
    if (m.texturesKnown && LoadedTextureCount() != m.liveTextures.size()) {
        why = "the texture cache counts " + std::to_string(LoadedTextureCount()) + " textures in use, the scripts hold " +
              std::to_string(m.liveTextures.size()) + " names";
        return false;
    }
    // Scanning the whole sprite table after each call would dominate the run, so it is done after
    // steps that are not calls and otherwise at every 64th step. A mismatch can thus be reported
    // some steps after the call that caused it.
    if (step.kind != Step::Kind::Call || stepsRun_ % 64 == 0) {
        for (std::uint32_t i = 0; i < kSpriteSlots; ++i) {
            if ((gSprites[i].InUse != 0) != m.liveSprites[i]) {
                why = "sprite slot " + std::to_string(i) + " is " + (m.liveSprites[i] ? "free" : "in use") +
                      " against the calls made";
                return false;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------- drawing steps

EpisodeSetup CallDriver::DrawSetup(Choices& choices) {
    // The draws below are made in a fixed order. Adding, removing or swapping one shifts the later
    // draws, so an old seed or input then describes a different session.
    struct Size {
        std::uint32_t w, h;
    };
    // Small back buffers keep drawing cheap; 33 x 480 has the letterbox band.
    static constexpr Size kSizes[] = {{64, 48}, {64, 48}, {64, 48}, {96, 60}, {96, 60}, {160, 100}, {33, 480}, {320, 240}};
    EpisodeSetup setup;
    const Size size = kSizes[choices.OneIn(16) ? 7 : choices.Below(7)];
    setup.backBufferWidth = size.w;
    setup.backBufferHeight = size.h;
    setup.alphaBackBuffer = !choices.OneIn(4);
    setup.engineVersion = choices.OneIn(16) ? 2 : 24;
    setup.viewportFunctions = !choices.OneIn(8);
    setup.smokePresent = !choices.OneIn(8);
    return setup;
}

// Chooses by type and then by the parameter's name in the script header. A name without a case of
// its own ends at HostileInt, so renaming a parameter in the header quietly turns its tailored
// values into arbitrary ones.
std::int64_t CallDriver::DrawArgument(Choices& choices, const host::ScriptParameter& parameter) {
    Model& m = *model_;
    const std::string& n = parameter.name;
    switch (parameter.type) {
        case ScriptType::String:
            return choices.OneIn(32) ? -1 : static_cast<std::int64_t>(choices.Below(static_cast<std::uint32_t>(folders_->names().size())));
        case ScriptType::Bool:
            return choices.Below(2);
        case ScriptType::Float:
            return n == "TimeToEvolveBy" ? EvolveTime(choices) : HostileFloat(choices);
        default:
            break;
    }
    const auto fromPool = [&](const std::vector<std::int32_t>& pool) -> std::int64_t {
        return pool[choices.Below(static_cast<std::uint32_t>(pool.size()))];
    };
    if (n == "TextureHandle") {
        // Six draws in ten reuse a handle the plug-in returned earlier. The pool also keeps
        // released handles, so stale ones are tried as well as live ones.
        if (!m.textures.empty() && choices.Below(10) < 6) return fromPool(m.textures);
        // The last entry is drawn whether or not it is picked, because the array is built first.
        // Each pass through here therefore takes the same number of draws.
        const std::int32_t values[] = {0, -1, 1, 2, 3, 6, 7, INT_MIN, INT_MAX, kDeadFood, m.highestTexture + 1,
                                       static_cast<std::int32_t>(choices.Bits32())};
        return Pick(choices, values);
    }
    if (EndsWith(n, "ParticleEmitterHandle")) {
        if (!m.emitters.empty() && choices.Below(10) < 6) return fromPool(m.emitters);
        const std::int32_t values[] = {0, -1, 1, INT_MIN, INT_MAX, kDeadFood,
                                       static_cast<std::int32_t>(m.highestEmitter + 1),
                                       static_cast<std::int32_t>(choices.Bits32())};
        return Pick(choices, values);
    }
    if (n == "SpriteHandle") {
        if (!m.sprites.empty() && choices.Below(10) < 6) return fromPool(m.sprites);
        const std::int32_t values[] = {0, 1, 5, 1023, 1024, -1, INT_MIN, INT_MAX, kDeadFood,
                                       static_cast<std::int32_t>(choices.Below(kSpriteSlots))};
        return Pick(choices, values);
    }
    if (n == "MaxParticlesForThisEmitter") {
        // Most emitters stay small to keep the session fast: five cases in eight give 1 to 64
        // particles. The others add impossible counts, a few of 100 to 1999, and rarely exactly
        // kSurelyCreatable, the largest count that must succeed.
        switch (choices.Below(8)) {
            case 0: {
                static constexpr std::int32_t kHostile[] = {0, -1, INT_MIN, INT_MAX, 0x7FFFFFF0, 1 << 30, kDeadFood};
                return Pick(choices, kHostile);
            }
            case 1: return choices.OneIn(8) ? 100 + choices.Below(1900) : 1;
            case 2: return choices.OneIn(64) ? kSurelyCreatable : 2;
            default: return 1 + choices.Below(64);
        }
    }
    if (n == "ChannelID") {
        static constexpr std::int32_t kHostile[] = {-1, 9, 12, INT_MIN, INT_MAX, 8};
        return choices.OneIn(3) ? Pick(choices, kHostile) : choices.Below(kChannelCount);
    }
    if (n == "Time") {
        static constexpr std::int32_t kValues[] = {0, 1, 3, 10, 60, -1, INT_MIN, INT_MAX};
        return choices.OneIn(2) ? Pick(choices, kValues) : choices.Below(100);
    }
    if (n == "NumLayers") {
        static constexpr std::int32_t kValues[] = {-3, 0, 1, 2, 20, 21, 25, INT_MIN, INT_MAX};
        return Pick(choices, kValues);
    }
    if (n == "GameNativeScreenWidth" || n == "GameNativeScreenHeight") {
        static constexpr std::int32_t kValues[] = {320, 200, 640, 400, 0, -1, 1, INT_MIN, INT_MAX, 100000};
        return choices.OneIn(4) ? choices.Below(2000) : Pick(choices, kValues);
    }
    if (n == "CurrentGameRoom") {
        static constexpr std::int32_t kValues[] = {99999, -1, INT_MIN, INT_MAX};
        // Half the rooms come from just five numbers, so the same room is often asked about twice
        // and both answers of the room tests occur.
        return choices.OneIn(2) ? choices.Below(5) : Pick(choices, kValues);
    }
    if (n == "ParticlesPerEmittion") {
        static constexpr std::int32_t kValues[] = {1, 2, 5, 0, -1, INT_MIN, INT_MAX};
        return choices.OneIn(2) ? choices.Below(20) : Pick(choices, kValues);
    }
    return HostileInt(choices);
}

// One roll of 1000 sets the mix: 80 frames, 30 events, 10 viewport moves, 10 clock changes, 3
// faults, and 867 script calls. The step is only described here; nothing runs until Execute, so it
// can be recorded first.
Step CallDriver::DrawStep(Choices& choices, std::size_t index, std::size_t total) {
    Model& m = *model_;
    Step step;
    const std::uint32_t roll = choices.Below(1000);
    // A shutdown is kept for the last tenth, so most of a session meets a running plug-in. With
    // 1000 steps in total, index 900 does not qualify and 901 does.
    if (!m.shutDown && index * 10 > total * 9 && choices.OneIn(200)) {
        step.kind = Step::Kind::Shutdown;
    } else if (roll < 80) {
        step.kind = Step::Kind::Frame;
    } else if (roll < 110) {
        step.kind = Step::Kind::Event;
        static constexpr std::int32_t kEvents[] = {ags::AGSE_PRESCREENDRAW, ags::AGSE_PREGUIDRAW,
                                                   ags::AGSE_POSTSCREENDRAW, ags::AGSE_ENTERROOM,
                                                   0, 1, 2, 16, 32, 128, 512, -1, INT_MIN, INT_MAX};
        // The first four entries are the named engine events. Half the draws choose among those
        // alone, and the other half from the whole table with its unknown numbers.
        step.args[0] = choices.OneIn(2) ? Pick(choices, kEvents) : kEvents[choices.Below(4)];
        if (step.args[0] == ags::AGSE_PRESCREENDRAW) {
            // Only the device or null: the engine hands over nothing else here.
            step.args[1] = choices.Below(2);
        } else {
            step.args[1] = 2;
            step.args[2] = HostileInt(choices);
        }
    } else if (roll < 120) {
        step.kind = Step::Kind::Viewport;
        step.args[0] = choices.OneIn(3) ? HostileInt(choices) : static_cast<std::int32_t>(choices.Below(2000)) - 500;
        step.args[1] = choices.OneIn(3) ? HostileInt(choices) : static_cast<std::int32_t>(choices.Below(2000)) - 500;
    } else if (roll < 133 && roll >= 130) {
        // The device runs out of memory or refuses a lock now and then, and
        // sometimes for good until told otherwise.
        step.kind = Step::Kind::Fault;
        // Zero appears twice so that faults are also cleared again; without it, a counter set to
        // -1 would keep failing for the rest of the session.
        static constexpr std::int32_t kCounts[] = {0, 0, 1, 1, 2, 5, -1};
        step.args[0] = choices.Below(static_cast<std::uint32_t>(std::size(kFaultNames)));
        step.args[1] = Pick(choices, kCounts);
    } else if (roll < 130) {
        step.kind = Step::Kind::Tick;
        switch (choices.Below(5)) {
            case 0: step.args[0] = m.ticks + choices.Below(100000); break;
            case 1: step.args[0] = m.ticks - choices.Below(1000); break;  // backwards
            // At most 59 below the limit, so after three frames of 25 ms at the latest the count
            // has wrapped past zero.
            case 2: step.args[0] = 0xFFFFFFFFu - choices.Below(60); break; // just before the wrap
            case 3: step.args[0] = 0; break;
            default: step.args[0] = choices.Bits32(); break;
        }
    } else {
        // Script calls, with the functions that make handles weighted up so
        // that the other functions see real handles.
        static const std::vector<std::uint8_t> weighted = [this] {
            // A function is listed as many times as its weight, so one with weight 8 is drawn four
            // times as often as one with weight 2. The table is built once and shared by later
            // drivers, which works because they parse the same header. Indexes are stored as
            // bytes, which limits it to 256 functions.
            std::vector<std::uint8_t> table;
            for (std::size_t i = 0; i < declarations_.size(); ++i) {
                const std::string& name = declarations_[i].name;
                int weight = 2;
                if (name == "VELT_TEXTURE_Load" || name == "VELT_PARTICLE_EMITTER_Create" ||
                    name == "VELT_SPRITE_Create" || name == "VELT_SPRITE_AddToDrawList")
                    weight = 8;
                if (name == "VELT_PARTICLE_EMITTER_SetLife" || name == "VELT_PARTICLE_EMITTER_Start" ||
                    name == "VELT_SPRITE_SetWidth" || name == "VELT_SPRITE_SetHeight" ||
                    name == "VELT_SPRITE_SetColour_1" || name == "VELT_PARTICLE_EMITTER_Clone")
                    weight = 4;
                if (name == "VELT_GRAPHICS_Initialise" || name == "VELT_PARTICLE_EMITTER_ReleaseAll" ||
                    name == "VELT_SPRITE_ResetForNewRoom")
                    weight = 1;
                table.insert(table.end(), static_cast<std::size_t>(weight), static_cast<std::uint8_t>(i));
            }
            return table;
        }();
        step.kind = Step::Kind::Call;
        step.function = weighted[choices.Below(static_cast<std::uint32_t>(weighted.size()))];
        const host::ScriptDeclaration& declaration = declarations_[step.function];
        for (std::size_t i = 0; i < declaration.parameters.size(); ++i)
            step.args[i] = DrawArgument(choices, declaration.parameters[i]);
    }
    return step;
}

// ---------------------------------------------------------------- episodes

bool CallDriver::RunEpisode(Choices& choices, std::size_t maxSteps, Failure& failure) {
    if (!ready()) {
        failure = {error_, 0};
        return false;
    }
    const EpisodeSetup setup = DrawSetup(choices);
    steps_.clear();
    if (trace_) std::fputs(Describe(setup, {}).c_str(), stderr);
    // The setup goes out as raw bytes before the session begins. The reader is the parent of this
    // same process, so both agree on the layout, but EpisodeSetup and Step must stay free of
    // pointers and owning members.
    if (recordFd_ >= 0 && write(recordFd_, &setup, sizeof setup) != sizeof setup) return false;
    BeginEpisode(setup);

    const auto run = [&](const Step& step) {
        // The step is sent and stored before it is executed. If the plug-in crashes in it, the
        // last step in the pipe and in steps_ is the one that did it.
        if (recordFd_ >= 0 && write(recordFd_, &step, sizeof step) != sizeof step) return false;
        if (trace_) std::fprintf(stderr, "  %zu: %s\n", steps_.size(), DescribeStep(step).c_str());
        steps_.push_back(step);
        Execute(step);
        std::string why;
        if (CheckAfter(step, why)) return true;
        failure = {why, steps_.size() - 1};
        return false;
    };
    // Most sessions start as a game does, so that the calls after it meet a
    // running plug-in: the native size, the device's capture, the preload.
    if (!choices.OneIn(4)) {
        Step initialise;
        for (std::size_t i = 0; i < declarations_.size(); ++i)
            if (declarations_[i].name == "VELT_GRAPHICS_Initialise") initialise.function = static_cast<std::uint8_t>(i);
        initialise.args[0] = choices.OneIn(4) ? 640 : 320;
        initialise.args[1] = choices.OneIn(4) ? 400 : 200;
        Step frame;
        frame.kind = Step::Kind::Frame;
        // The opening steps go through run like the drawn ones, so they are recorded, checked and
        // shrunk with them, and a replay needs no special start.
        if (!run(initialise) || !run(frame) || !run(frame)) {
            EndEpisode();
            return false;
        }
    }
    std::uint32_t burst = 0;
    Step repeated;
    while (steps_.size() < maxSteps && !choices.Exhausted()) {
        Step step;
        if (burst > 0) {
            --burst;
            step = repeated;
        } else {
            step = DrawStep(choices, steps_.size(), maxSteps);
            // Now and then fill the sprite table to its end and beyond.
            if (step.kind == Step::Kind::Call && declarations_[step.function].name == "VELT_SPRITE_Create" &&
                choices.OneIn(100)) {
                // Together with the call just drawn this makes kSpriteSlots + 3 creations, so if
                // the session is long enough at least three of them meet a full table. The repeats
                // use no draws.
                burst = kSpriteSlots + 2;
                repeated = step;
            }
        }
        if (!run(step)) {
            EndEpisode();
            return false;
        }
    }
    EndEpisode();
    // Counted after EndEpisode, when the plug-in and the driver have both let go. An object still
    // alive now has a reference that was not given back. The failure names the index after the
    // last step, as no single step is to blame.
    const sw::LiveObjects live = sw::CountLiveObjects();
    if (live.total() != 0) {
        failure = {"device objects left alive after the session: " + std::to_string(live.textures) + " textures, " +
                       std::to_string(live.vertexBuffers) + " vertex buffers, " + std::to_string(live.indexBuffers) +
                       " index buffers, " + std::to_string(live.surfaces) + " surfaces, " +
                       std::to_string(live.devices) + " devices",
                   steps_.size()};
        return false;
    }
    return true;
}

// Runs a given list in a fresh session, without a Choices source. Since the clock, the engine and
// the device start the same way each time, the list leads to the same calls with the same handles,
// which shrinking relies on.
bool CallDriver::Replay(const EpisodeSetup& setup, const std::vector<Step>& steps, Failure& failure) {
    steps_.clear();
    BeginEpisode(setup);
    for (const Step& step : steps) {
        steps_.push_back(step);
        Execute(step);
        std::string why;
        if (!CheckAfter(step, why)) {
            failure = {why, steps_.size() - 1};
            EndEpisode();
            return false;
        }
    }
    EndEpisode();
    return true;
}

namespace {

// The child's side of a replay or a recording: no output, and an exit that
// runs nothing else of the parent's (no test framework, no leak check).
void QuietChild() {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
}

// How a child ended, for the parent's report; empty when it ended well.
std::string ChildEnd(pid_t child) {
    // Waiting also removes the finished child from the process table. Death by a signal and a
    // nonzero exit are told apart, because a sanitizer or a failed check ends the child with an
    // exit code.
    int status = 0;
    if (waitpid(child, &status, 0) != child) return "the child process was lost";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    if (WIFSIGNALED(status)) return "the plug-in crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
    return "the plug-in crashed or a check failed (exit code " + std::to_string(WEXITSTATUS(status)) + ")";
}

}  // namespace

// Runs Replay in a forked copy, so a crash ends the child and not the driver, and the parent's
// plug-in state is untouched. The child reports a failed check through the pipe, the step index
// first and then the text; a crash sends nothing.
bool CallDriver::ReplayInChild(const EpisodeSetup& setup, const std::vector<Step>& steps, Failure& failure) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return true;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        QuietChild();
        Failure result;
        const bool passed = Replay(setup, steps, result);
        if (!passed) {
            const std::size_t at = result.step;
            (void)!write(pipeFds[1], &at, sizeof at);
            (void)!write(pipeFds[1], result.what.data(), result.what.size());
        }
        _exit(passed ? 0 : 1);
    }
    // The parent's copy of the write end must be closed before reading. As long as it is open, the
    // loop below would wait for an end of data that does not come.
    close(pipeFds[1]);
    // What is reported if the child dies without a word: the last step. RunEpisode and Shrink hand
    // over lists that end with the failing step, so this is the likely place.
    std::size_t at = steps.empty() ? 0 : steps.size() - 1;
    std::string what;
    if (read(pipeFds[0], &at, sizeof at) == sizeof at) {
        char buffer[512];
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) what.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    // Waited for only after the pipe has been read to its end. Waiting first could hang, with the
    // child blocked on a full pipe and the parent blocked on the child. A failed fork also gets
    // here, because the closed pipe reads as empty.
    const std::string end = child > 0 ? ChildEnd(child) : "fork failed";
    if (end.empty()) return true;
    failure = {what.empty() ? end : what, std::min(at, steps.empty() ? 0 : steps.size() - 1)};
    return false;
}

// The child draws and runs the session while the parent collects the setup and steps it sends. The
// child works on its own copy of the choices, so the parent's source does not advance. The failure
// says just how the child ended; a replay of the collected steps can give the text of a failed
// check.
bool CallDriver::RecordInChild(Choices& choices, std::size_t maxSteps, Failure& failure) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return true;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        QuietChild();
        // Set in the child's copy of the driver only, so the parent's own episodes are not
        // recorded.
        recordFd_ = pipeFds[1];
        Failure result;
        _exit(RunEpisode(choices, maxSteps, result) ? 0 : 1);
    }
    close(pipeFds[1]);
    steps_.clear();
    EpisodeSetup setup;
    bool complete = read(pipeFds[0], &setup, sizeof setup) == sizeof setup;
    for (Step step; complete && read(pipeFds[0], &step, sizeof step) == sizeof step;) steps_.push_back(step);
    close(pipeFds[0]);
    // Kept with the received steps, so that a later report describes the child's session and not
    // the one this driver ran before.
    setup_ = setup;
    const std::string end = child > 0 ? ChildEnd(child) : "fork failed";
    if (end.empty()) return true;
    failure = {end, steps_.empty() ? 0 : steps_.size() - 1};
    return false;
}

std::vector<Step> CallDriver::Shrink(const EpisodeSetup& setup, std::vector<Step> steps, Failure& failure,
                                     bool inChildren, int maxReplays) {
    // Steps after the failing one did not run before it and cannot have caused it, so they are cut
    // without spending a replay.
    if (failure.step + 1 < steps.size()) steps.resize(failure.step + 1);
    int replays = 0;
    // Remove chunks, halving their size down to single steps; keep every
    // removal after which the replay still fails.
    for (std::size_t chunk = std::max<std::size_t>(1, steps.size() / 2); chunk >= 1 && replays < maxReplays; chunk /= 2) {
        // One sweep over the list with a fixed chunk size. From 100 steps the sizes are 50, 25,
        // 12, 6, 3 and 1 if nothing shrinks on the way, and maxReplays bounds the replays over all
        // the sweeps together.
        for (std::size_t start = 0; start < steps.size() && replays < maxReplays;) {
            std::vector<Step> candidate = steps;
            candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(start),
                            candidate.begin() + static_cast<std::ptrdiff_t>(std::min(steps.size(), start + chunk)));
            Failure trial;
            ++replays;
            const bool passes = candidate.empty() || (inChildren ? ReplayInChild(setup, candidate, trial)
                                                                 : Replay(setup, candidate, trial));
            if (!passes) {
                // The shorter list may fail earlier than before, and even for another reason.
                // Whatever comes after that point is dropped too, and the failure is replaced so
                // that it still describes the list being kept.
                candidate.resize(trial.step + 1);
                steps = std::move(candidate);
                failure = trial;
            } else {
                // Moves on only when the chunk was needed. After a removal the following steps
                // have slid down to start, so the same position is tried again.
                start += chunk;
            }
        }
        if (chunk == 1) break;
    }
    return steps;
}

// ---------------------------------------------------------------- reports

std::string CallDriver::DescribeStep(const Step& step) const {
    char text[128];
    switch (step.kind) {
        case Step::Kind::Frame: return "frame: AGSE_PRESCREENDRAW(device), AGSE_PREGUIDRAW, AGSE_POSTSCREENDRAW, 25 ms on";
        case Step::Kind::Event:
            // The temporary string behind c_str() lives until the whole call has finished, so the
            // pointer is good for the formatting. It must not be moved into a variable of its own.
            std::snprintf(text, sizeof text, "AGS_EngineOnEvent(%lld, %s)", static_cast<long long>(step.args[0]),
                          step.args[1] == 1 ? "device" : step.args[1] == 0 ? "0" : std::to_string(step.args[2]).c_str());
            return text;
        case Step::Kind::Viewport:
            std::snprintf(text, sizeof text, "viewport at (%lld, %lld)", static_cast<long long>(step.args[0]),
                          static_cast<long long>(step.args[1]));
            return text;
        case Step::Kind::Tick:
            std::snprintf(text, sizeof text, "tick count set to %lld", static_cast<long long>(step.args[0]));
            return text;
        case Step::Kind::Shutdown: return "AGS_EngineShutdown()";
        case Step::Kind::Fault:
            std::snprintf(text, sizeof text, "the device fails %s: %s", kFaultNames[step.args[0] % std::size(kFaultNames)],
                          step.args[1] < 0 ? "all" : std::to_string(step.args[1]).c_str());
            return text;
        case Step::Kind::Call: break;
    }
    const host::ScriptDeclaration& declaration = declarations_[step.function];
    std::string line = declaration.name + "(";
    for (std::size_t i = 0; i < declaration.parameters.size(); ++i) {
        if (i) line += ", ";
        // The arguments are read as Execute reads them: a float from its low 32 bits, an integer
        // cut to 32 bits, a string as an index. The report thus shows what the plug-in was really
        // given.
        const std::int64_t value = step.args[i];
        switch (declaration.parameters[i].type) {
            case ScriptType::String:
                line += QuotedName(value < 0 ? nullptr : folders_->names()[value].text);
                break;
            case ScriptType::Float: line += FloatText(static_cast<std::uint32_t>(value)); break;
            case ScriptType::Bool: line += value ? "true" : "false"; break;
            default: line += std::to_string(static_cast<std::int32_t>(value)); break;
        }
    }
    return line + ")";
}

// Steps keep their index in the full list even when the first ones are left out, so the numbers
// agree with Failure::step and with the trace.
std::string CallDriver::Describe(const EpisodeSetup& setup, const std::vector<Step>& steps, std::size_t first) const {
    std::string text = "setup: back buffer " + std::to_string(setup.backBufferWidth) + "x" +
                       std::to_string(setup.backBufferHeight) + (setup.alphaBackBuffer ? " A8R8G8B8" : " X8R8G8B8") +
                       ", engine interface " + std::to_string(setup.engineVersion) +
                       (setup.viewportFunctions ? "" : ", no GetViewportX/Y") +
                       (setup.smokePresent ? "" : ", Smoke.tga missing") + "\n";
    if (first > 0) text += "  ... " + std::to_string(first) + " earlier steps\n";
    for (std::size_t i = first; i < steps.size(); ++i)
        text += "  " + std::to_string(i) + ": " + DescribeStep(steps[i]) + "\n";
    return text;
}

// With 100 steps and a count of 40 it prints steps 60 to 99. It also runs while the process is
// dying, hence the flush: nothing later may get the chance to write the text out.
void CallDriver::PrintRecentSteps(std::size_t count) const {
    const std::size_t first = steps_.size() > count ? steps_.size() - count : 0;
    const std::string text = Describe(setup_, steps_, first);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace pgfx::hardening
