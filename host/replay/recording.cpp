/*
 * Reads a recording's text line by line into a Recording, refusing the whole of it at the first
 * line that breaks the format. The settings lines (engine, render, driver) and the end line are
 * handled in ParseRecording and leave no record; the other lines go through ParseLine, which
 * checks one line by itself. Rules that span lines, such as order and duplicates, are kept in
 * ParseRecording through the width, the record count and a few flags. Helpers report failure by
 * returning false, and the line number is added in one place.
 */
#include "replay/recording.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pgfx::replay {
namespace {

// Splits at each single blank and keeps empty tokens: "a  b" gives "a", "" and "b", so a doubled
// or trailing blank makes the later token checks fail. The result has at least one token, which
// lets callers read tokens[0] unasked.
std::vector<std::string> SplitBlanks(const std::string& line) {
    std::vector<std::string> tokens;
    std::string::size_type start = 0;
    while (start <= line.size()) {
        const auto end = line.find(' ', start);
        tokens.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return tokens;
}

// Accepts only an optional minus and decimal digits, checked by hand because strtoll would also
// take leading blanks and a plus sign. Twenty characters are enough for the longest 64-bit value,
// -9223372036854775808; errno catches what still overflows. On failure `out` is left untouched.
bool ParseInteger(const std::string& token, std::int64_t low, std::int64_t high, std::int64_t& out) {
    if (token.empty() || token.size() > 20) return false;
    std::size_t i = token[0] == '-' ? 1 : 0;
    if (i == token.size()) return false;
    for (std::size_t j = i; j < token.size(); ++j) {
        if (token[j] < '0' || token[j] > '9') return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(token.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) return false;
    out = value;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two digits make one byte, so "4a" becomes 0x4A. Empty input is valid and gives an empty string;
// after a failure `out` may hold the bytes decoded before the bad digit.
bool DecodeHex(const std::string& hex, std::string& out) {
    if (hex.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]);
        const int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

// Most integers are checked against kInt32Min to kUint32Max, so the same 32 bits may be written
// signed or unsigned: -1 and 4294967295 both pass.
constexpr std::int64_t kInt32Min = -2147483648LL;
constexpr std::int64_t kUint32Max = 4294967295LL;
constexpr std::int64_t kInt32Max = 2147483647LL;

// render <backbuffer|native|screen> <nativeW> <nativeH>
bool ParseRender(const std::vector<std::string>& tokens, RenderSetting& out, std::string& why) {
    std::int64_t w = 0, h = 0;
    // The token count is tested first, so that the short-circuit keeps the later indexing within
    // the vector. `out` is filled only once everything has passed.
    const bool modeKnown = tokens.size() == 4 && (tokens[1] == "backbuffer" || tokens[1] == "native" || tokens[1] == "screen");
    if (!modeKnown || !ParseInteger(tokens[2], 1, 16384, w) || !ParseInteger(tokens[3], 1, 16384, h)) {
        why = "'render' takes backbuffer, native or screen and a native size of 1 to 16384 a side";
        return false;
    }
    out.given = true;
    out.mode = tokens[1];
    out.nativeWidth = static_cast<int>(w);
    out.nativeHeight = static_cast<int>(h);
    return true;
}

// i:<decimal> (an int or bool, signed or as its unsigned bits),
// f:<8 hex digits>, s:<hex bytes>.
bool ParseArgument(const std::string& token, Argument& out) {
    if (token.size() < 2 || token[1] != ':') return false;
    const std::string body = token.substr(2);
    switch (token[0]) {
        case 'i': {
            std::int64_t value = 0;
            if (!ParseInteger(body, kInt32Min, kUint32Max, value)) return false;
            out.kind = Argument::Kind::Int;
            // The conversion wraps modulo 2^32, so i:-1 and i:4294967295 both store 0xFFFFFFFF.
            out.bits = static_cast<std::uint32_t>(value);
            return true;
        }
        case 'f': {
            std::string bytes;
            // The length is checked before decoding because exactly four bytes must fill the 32
            // bits.
            if (body.size() != 8 || !DecodeHex(body, bytes)) return false;
            out.kind = Argument::Kind::Float;
            out.bits = 0;
            // The first byte ends up highest, whatever the machine's byte order: f:3f800000 gives
            // 0x3F800000, the single 1.0.
            for (char c : bytes) out.bits = (out.bits << 8) | static_cast<unsigned char>(c);
            return true;
        }
        case 's':
            out.kind = Argument::Kind::String;
            // A bare "s:" is a valid empty text, which is how a layer without an image is written.
            return DecodeHex(body, out.text);
        default:
            return false;
    }
}

struct Shape {
    const char* keyword;
    Record::Type type;
    std::size_t numbers;  // how many integer operands follow the keyword
};

// Keywords whose operands are all integers. A new record of that form needs only an entry here,
// plus a range check in ParseLine if 32 bits are too wide for it.
constexpr Shape kShapes[] = {
    {"backbuffer", Record::Type::BackBuffer, 2}, {"startup", Record::Type::Startup, 0},
    {"frame", Record::Type::Frame, 4},           {"enterroom", Record::Type::EnterRoom, 1},
    {"capture", Record::Type::Capture, 1},       {"shutdown", Record::Type::Shutdown, 0},
    {"view", Record::Type::View, 3},             {"batch", Record::Type::Batch, 1},
    {"resize", Record::Type::Resize, 2},
};

// Expects a fresh Record, since numbers, reals and arguments are appended to. On failure the
// record may be partly filled and `why` holds the reason without a line number.
bool ParseLine(const std::vector<std::string>& tokens, Record& record, std::string& why) {
    const std::string& keyword = tokens[0];
    for (const Shape& shape : kShapes) {
        if (keyword != shape.keyword) continue;
        record.type = shape.type;
        if (tokens.size() != shape.numbers + 1) {
            why = "'" + keyword + "' takes " + std::to_string(shape.numbers) + " numbers";
            return false;
        }
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            std::int64_t value = 0;
            if (!ParseInteger(tokens[i], kInt32Min, kUint32Max, value)) {
                why = "'" + tokens[i] + "' is not a 32-bit number";
                return false;
            }
            record.numbers.push_back(value);
        }
        // The count check above has already ensured two numbers, so both can be indexed here.
        const bool sized = record.type == Record::Type::BackBuffer || record.type == Record::Type::Resize;
        if (sized &&
            (record.numbers[0] < 1 || record.numbers[1] < 1 || record.numbers[0] > 16384 || record.numbers[1] > 16384)) {
            why = "back buffer size out of range";
            return false;
        }
        if (record.type == Record::Type::View && (record.numbers[1] < 0 || record.numbers[1] > 1 ||
                                                  record.numbers[2] < 0 || record.numbers[2] > 1)) {
            why = "'view' takes the shake and two flags, 0 or 1";
            return false;
        }
        return true;
    }
    if (keyword == "viewport") {
        record.type = Record::Type::Viewport;
        if (tokens.size() != 9) {
            why = "'viewport' takes x y w h and the camera's x, y, zoom and rotation";
            return false;
        }
        for (std::size_t i = 1; i <= 4; ++i) {
            std::int64_t value = 0;
            // The corner may be negative, for a viewport partly off the screen, but tokens 3 and
            // 4, the width and height, must be at least 1.
            if (!ParseInteger(tokens[i], -16384, 16384, value) || (i >= 3 && value < 1)) {
                why = "'viewport' rectangle '" + tokens[i] + "' out of range";
                return false;
            }
            record.numbers.push_back(value);
        }
        for (std::size_t i = 5; i <= 8; ++i) {
            char* end = nullptr;
            errno = 0;
            const double value = std::strtod(tokens[i].c_str(), &end);
            // strtod stops at the first character it cannot use, so *end must be the terminator:
            // "1.5x" is refused. It also reads "inf" and "nan", which isfinite turns away.
            if (tokens[i].empty() || errno != 0 || *end != '\0' || !std::isfinite(value)) {
                why = "'viewport' camera value '" + tokens[i] + "' is not a number";
                return false;
            }
            record.reals.push_back(value);
        }
        if (!(record.reals[2] > 0.0)) {
            why = "'viewport' zoom must be above 0";
            return false;
        }
        return true;
    }
    if (keyword == "event") {
        record.type = Record::Type::Event;
        std::int64_t number = 0;
        if (tokens.size() != 3 || !ParseInteger(tokens[1], kInt32Min, kUint32Max, number)) {
            why = "'event' takes an event number and 'device' or a number";
            return false;
        }
        std::int64_t data = 0;
        // A device pointer has no meaning outside the run that had it, so only the flag is kept
        // and the number stays 0.
        if (tokens[2] == "device") {
            record.device = true;
        } else if (!ParseInteger(tokens[2], kInt32Min, kUint32Max, data)) {
            why = "event data '" + tokens[2] + "' is neither 'device' nor a number";
            return false;
        }
        record.numbers = {number, data};
        return true;
    }
    if (keyword == "background") {
        record.type = Record::Type::Background;
        Argument path;
        if (tokens.size() != 2 || !ParseArgument(tokens[1], path) || path.kind != Argument::Kind::String) {
            why = "'background' takes one s:<hex> path";
            return false;
        }
        record.name = path.text;
        return true;
    }
    // Both lines share the Background type and differ from a plain background by their layer and
    // by carrying a position in numbers.
    if (keyword == "objects" || keyword == "gui") {
        record.type = Record::Type::Background;
        record.layer = keyword == "gui" ? Layer::Gui : Layer::Objects;
        Argument path;
        std::int64_t x = 0, y = 0;
        // These are signed coordinates, so the upper limit is kInt32Max here and 4294967295 is not
        // taken for -1.
        if (tokens.size() != 4 || !ParseArgument(tokens[1], path) || path.kind != Argument::Kind::String ||
            !ParseInteger(tokens[2], kInt32Min, kInt32Max, x) || !ParseInteger(tokens[3], kInt32Min, kInt32Max, y)) {
            why = "'" + keyword + "' takes an s:<hex> path and two 32-bit whole numbers x y";
            return false;
        }
        record.name = path.text;
        record.numbers = {x, y};
        return true;
    }
    if (keyword == "call") {
        record.type = Record::Type::Call;
        // call <name> <arg>... = <result>
        if (tokens.size() < 4 || tokens[tokens.size() - 2] != "=") {
            why = "'call' needs a name, its arguments, '=' and a result";
            return false;
        }
        record.name = tokens[1];
        if (record.name.empty()) {
            why = "empty function name";
            return false;
        }
        // Stops before the '=' and the result: for "call F i:1 = 0", with five tokens, only index
        // 2 is read as an argument.
        for (std::size_t i = 2; i + 2 < tokens.size(); ++i) {
            Argument argument;
            if (!ParseArgument(tokens[i], argument)) {
                why = "bad argument '" + tokens[i] + "'";
                return false;
            }
            record.arguments.push_back(argument);
        }
        if (record.arguments.size() > 9) {
            why = "more than 9 arguments";
            return false;
        }
        const std::string& result = tokens.back();
        if (result != "void") {
            std::int64_t value = 0;
            if (!ParseInteger(result, kInt32Min, kUint32Max, value)) {
                why = "bad result '" + result + "'";
                return false;
            }
            record.hasResult = true;
            // Goes through unsigned so that both spellings give the same result: 4294967295 and -1
            // each become -1.
            record.result = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        }
        return true;
    }
    why = "unknown record '" + keyword + "'";
    return false;
}

}  // namespace

// `out` is reset first, so nothing from an earlier reading remains. After a failure it holds
// whatever was read up to the bad line and should not be played.
bool ParseRecording(const std::string& text, Recording& out, std::string* error) {
    out = Recording{};
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool ended = false;
    bool driverGiven = false;
    bool engineGiven = false;
    // Captures `number` by reference, so it names the line being read. For the checks after the
    // loop that is the last line of the text, or 0 when there was none.
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        // getline removes only the line feed, so files with Windows line ends leave a carriage
        // return to drop.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 1) {
            if (line == "PGFXREC 2") out.endMarked = true;
            else if (line != "PGFXREC 1") return fail("not a recording (expected 'PGFXREC 2', or 'PGFXREC 1')");
            continue;
        }
        // Empty lines are skipped but still counted, which keeps reported numbers equal to those
        // an editor shows.
        if (line.empty()) continue;
        if (ended) return fail("a record after 'end'");
        const std::vector<std::string> tokens = SplitBlanks(line);
        // Only format 2 knows this line. In format 1 it falls through to ParseLine and is refused
        // as an unknown record.
        if (out.endMarked && tokens[0] == "end") {
            if (tokens.size() != 1) return fail("'end' takes nothing");
            ended = true;
            continue;
        }
        if (tokens[0] == "engine") {
            const bool known = tokens.size() == 3 &&
                               (tokens[1] == "3.3" || tokens[1] == "3.4" || tokens[1] == "3.6" || tokens[1] == "4.0") &&
                               (tokens[2] == "nearest" || tokens[2] == "linear");
            if (!known) return fail("'engine' takes 3.3, 3.4, 3.6 or 4.0 and nearest or linear");
            // A width of 0 means no backbuffer yet, and exactly one record means nothing has
            // followed it. Settings lines add no record, so engine, render and driver are accepted
            // in whichever order they come.
            if (out.width == 0 || out.records.size() != 1 || engineGiven)
                return fail("'engine' must come once, before 'startup'");
            engineGiven = true;
            out.engine = tokens[1];
            out.filter = tokens[2];
            continue;
        }
        if (tokens[0] == "render") {
            if (out.width == 0 || out.records.size() != 1 || out.render.given)
                return fail("'render' must come once, right after 'backbuffer'");
            std::string why;
            if (!ParseRender(tokens, out.render, why)) return fail(why);
            continue;
        }
        if (tokens[0] == "driver") {
            if (out.width == 0 || out.records.size() != 1 || driverGiven)
                return fail("'driver' must come once, right after 'backbuffer' (and 'render')");
            if (tokens.size() != 2 || (tokens[1] != "ogl" && tokens[1] != "software"))
                return fail("'driver' takes ogl or software");
            out.driver = tokens[1];
            driverGiven = true;
            continue;
        }
        Record record;
        record.line = number;
        std::string why;
        if (!ParseLine(tokens, record, why)) return fail(why);
        // The width doubles as the mark that a back buffer was given. That works because ParseLine
        // refuses sizes below 1, so a valid one never leaves it at 0.
        if (record.type == Record::Type::BackBuffer) {
            if (out.width != 0) return fail("a second 'backbuffer'");
            out.width = static_cast<int>(record.numbers[0]);
            out.height = static_cast<int>(record.numbers[1]);
        } else if (out.width == 0) {
            return fail("'backbuffer' must come before everything else");
        }
        out.records.push_back(std::move(record));
    }
    if (number == 0) return fail("empty file");
    if (out.width == 0) return fail("no 'backbuffer' record");
    // A file cut at a line boundary reads as a shorter run: only the end
    // line tells it from a whole one.
    if (out.endMarked && !ended)
        return fail("the recording stops before its 'end' line: it was cut short, or is still being written");
    return true;
}

bool LoadRecording(const std::string& path, Recording& out, std::string* error) {
    // Binary mode passes the bytes through unchanged on every platform; the parser deals with
    // carriage returns itself.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error) *error = path + ": cannot be opened";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // An empty file inserts nothing into the stream, so the parser gets an empty text and reports
    // it as such.
    if (!ParseRecording(text.str(), out, error)) {
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace pgfx::replay
