/*
 * Runs an X server as a child process, or attaches to one already up, and works its windows
 * through shell tools. The constructor learns the display number over a pipe, and the name made
 * from it goes into the DISPLAY setting of each command that Tool runs. FindWindow yields a window
 * id as text, which Title, Key and Grab take back. A failed lookup comes out as an empty string or
 * image.
 */
#include "x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pgfx::testing {

XDisplay::XDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    server_ = fork();
    if (server_ == 0) {
        close(fds[0]);
        // Descriptor 3 is the one named to Xvfb below, so the pipe's write end has to sit there
        // before the exec.
        dup2(fds[1], 3);
        int null = open("/dev/null", 0);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "2048x1536x24", nullptr);
        _exit(127);
    }
    // The parent gives up its write end, so that a server that dies early ends the read at once
    // instead of leaving it to the timeout, which is 60 seconds for each byte.
    close(fds[1]);
    std::string number;
    char c;
    // Xvfb writes the number once it accepts connections; nothing if it fails.
    pollfd ready = {fds[0], POLLIN, 0};
    while (poll(&ready, 1, 60000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
}

XDisplay::~XDisplay() {
    // Holds only for a server forked here: an attached display keeps -1. The wait after the signal
    // reaps the child.
    if (server_ > 0) {
        kill(server_, SIGTERM);
        int status;
        waitpid(server_, &status, 0);
    }
}

std::string XDisplay::Tool(const std::string& command) const {
    std::string full = "DISPLAY=" + name_ + " " + command + " 2>/dev/null";
    std::FILE* pipe = popen(full.c_str(), "r");
    if (!pipe) return "";
    // Appending by count keeps zero bytes, which Grab needs for binary pixel data.
    std::string out;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// SDL may make a window again when it sets up its renderer, so a match
// counts only once its title has grown past the first words.
std::string XDisplay::FindWindow(const std::string& prefix) const {
    std::string found = Tool("xdotool search --name '^" + prefix + "'");
    for (size_t at = 0; at < found.size();) {
        size_t end = found.find('\n', at);
        std::string window = found.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!window.empty() && Title(window).find(" | ") != std::string::npos) return window;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return "";
}

std::string XDisplay::Title(const std::string& window) const {
    std::string title = Tool("xdotool getwindowname " + window);
    while (!title.empty() && title.back() == '\n') title.pop_back();
    return title;
}

void XDisplay::Key(const std::string& window, const std::string& key) const {
    // One xdotool run does both steps; --sync holds the key back until the focus has arrived.
    Tool("xdotool windowfocus --sync " + window + " key " + key);
}

namespace {

std::uint32_t Word(const std::string& bytes, size_t at, bool bigEndian) {
    // Going through unsigned char stops bytes from 0x80 up from being sign-extended.
    auto b = [&](size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return bigEndian ? (b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3)) : (b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0));
}

// Counts the zero bits below the mask: 0x00FF0000 gives 16. An empty mask gives 0 instead of
// looping forever.
int Shift(std::uint32_t mask) {
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    return shift;
}

}  // namespace

// xwd's file: a header of 32-bit big-endian fields, the colour map, then the
// pixels in the server's own layout (here 32 bits a pixel, Z format).
image::Image XDisplay::Grab(const std::string& window) const {
    image::Image image;
    std::string file = Tool("xwd -silent -id " + window);
    if (file.size() < 100) return image;
    auto field = [&](int index) { return Word(file, static_cast<size_t>(index) * 4, true); };
    std::uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                  bitsPerPixel = field(11), bytesPerLine = field(12), red = field(14), green = field(15),
                  blue = field(16), colours = field(19);
    // Each colour map entry takes 12 bytes: a 104-byte header and 256 colours put the pixels at
    // 104 + 3072 = 3176.
    size_t start = headerSize + static_cast<size_t>(colours) * 12;
    if (bitsPerPixel != 32 || file.size() < start + static_cast<size_t>(bytesPerLine) * height) return image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.argb.resize(static_cast<size_t>(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t p = Word(file, start + static_cast<size_t>(y) * bytesPerLine + x * 4, byteOrder == 1);
            std::uint32_t r = (p & red) >> Shift(red), g = (p & green) >> Shift(green), b = (p & blue) >> Shift(blue);
            image.argb[static_cast<size_t>(y) * width + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    return image;
}

}  // namespace pgfx::testing
