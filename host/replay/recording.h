// A recording of one agsfx run, as `agsfx run SCENE --record FILE` writes it:
// plain text, one record per line, tokens separated by single blanks.
//
//   PGFXREC 2
//   backbuffer <W> <H>
//   render <backbuffer|native|screen> <nativeW> <nativeH>   optional, right after backbuffer
//   driver <ogl|software>               optional, after those two: the engine's driver (else Direct3D 9)
//   engine <3.3|3.4|3.6|4.0> <nearest|linear>  optional, once, before startup (default 3.6 nearest)
//   startup
//   resize <W> <H>                      the device reset with a back buffer of W x H
//   frame <n> <ticks> <viewportX> <viewportY>
//   view <shake> <fadedOut 0|1> <roomShown 0|1>   this frame's, right after frame (default 0 0 1)
//   viewport <x> <y> <w> <h> <cameraX> <cameraY> <zoom> <rotation>   after view, in z-order
//   batch <k>                           room viewport k's batch begins (-1: the UI's)
//   call <name> <arg>... = <result>     args i:<decimal>, f:<8 hex digits>, s:<hex bytes>
//   background <s:hex path>
//   objects <s:hex path> <x> <y>        the engine's objects layer, drawn at this point
//   gui <s:hex path> <x> <y>            the engine's GUI layer, drawn at this point
//   enterroom <n>
//   event <number> <device|0>
//   capture <n>
//   shutdown
//   end                                 the last line: the recording is whole
//
// A recording without its end line was cut short (a run that ended, failed
// or stopped early still writes it) and is refused. Recordings of format 1,
// from before the end line, read as before; nothing tells whether they are
// whole, and the replay says so.
//
// Without a render line the run is played as before the hosts knew the
// game's native size: the back buffer bound, the background 1:1 in
// back-buffer pixels. The objects and gui lines read as Background records
// whose layer says which; an empty path (s:) draws nothing.
//
// Portable code: the Windows replay host plays it, and the Linux side tests
// the reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pgfx::replay {

// One script argument as the engine passes it: a 32-bit value, or a text.
struct Argument {
    enum class Kind { Int, Float, String };
    Kind kind = Kind::Int;
    std::uint32_t bits = 0;  // Int: the value; Float: the IEEE single's bits
    std::string text;        // String: the bytes, without a terminating zero
};

// Which of the engine's own layers a Background record draws.
enum class Layer { Background, Objects, Gui };

struct Record {
    enum class Type {
        BackBuffer, Startup, Frame, Call, Background, EnterRoom, Event, Capture, Shutdown,
        View, Viewport, Batch, Resize
    };
    Type type = Type::Startup;
    int line = 0;                     // 1-based line number in the file
    std::vector<std::int64_t> numbers;  // BackBuffer: W H; Frame: n ticks vx vy; EnterRoom: n;
                                        // Event: number data; Capture: n; View: shake faded shown;
                                        // Viewport: x y w h; Batch: k; Resize: W H
    std::vector<double> reals;          // Viewport: cameraX cameraY zoom rotation
    bool device = false;              // Event: the data is the device pointer
    std::string name;                 // Call: the function; Background: the image path
    Layer layer = Layer::Background;  // Background: the layer; Objects and Gui have numbers x y
    std::vector<Argument> arguments;  // Call
    bool hasResult = false;           // Call: false for "void"
    std::int32_t result = 0;          // Call
};

// How the engine rendered: "backbuffer", "native" or "screen", with the
// game's native size. Absent (given false) in recordings without it.
struct RenderSetting {
    bool given = false;
    std::string mode;
    int nativeWidth = 0;
    int nativeHeight = 0;
};

struct Recording {
    int width = 0;
    int height = 0;
    // Format 2: the file ended with its end line. False for format 1,
    // which has none.
    bool endMarked = false;
    RenderSetting render;
    std::string driver = "d3d9";  // agsfx run --driver
    std::string engine = "3.6";   // the generation, as the engine line names it
    std::string filter = "nearest";
    std::vector<Record> records;
};

// Reads a recording from its text. On failure returns false and sets *error
// to "line N: what is wrong".
bool ParseRecording(const std::string& text, Recording& out, std::string* error);

// Reads a recording file; errors name the file.
bool LoadRecording(const std::string& path, Recording& out, std::string* error);

}  // namespace pgfx::replay
