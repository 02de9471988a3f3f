/*
 * Turns AGS Script text into tokens with their positions, and collects #define lines and lexical
 * problems on the way. Lex runs one Reader forward over the code: Run looks at the next character,
 * picks the method for that kind of token, and each token is opened by Begin and stored by Finish.
 * Fatal problems go through Fail and stop the run, while milder ones are only added to the list.
 * Two further functions cut fenced ags blocks out of Markdown and keep their line numbers, so that
 * positions can be mapped back to the document.
 */
#include "ags_check/ags_lexer.h"

#include <cctype>
#include <cstdlib>

namespace pgfx::ags {
namespace {

// The casts matter: the cctype functions are undefined for negative values, which a plain char can
// hold for bytes above 127.
bool IsIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// Longest first, so that "<<=" is not read as "<" "<=".
constexpr std::string_view kOperators[] = {
    "<<=", ">>=", "...", "::", "++", "--", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "==", "!=", "<=",
    ">=",  "&&",  "||",  "<<", ">>", "(",  ")",  "{",  "}",  "[",  "]",  ";",  ",",  ".",  "+",  "-",  "*",
    "/",   "%",   "<",   ">",  "=",  "!",  "&",  "|",  "^",  "~",  "?",  ":",
};

class Reader {
public:
    explicit Reader(std::string_view code) : code_(code) {}

    // Can be called once per Reader, because the result is moved out at the end. The failed flag
    // is tested after each token, so nothing is read past the first fatal problem.
    Lexed Run() {
        while (SkipSpaceAndComments()) {
            if (out_.failed) break;
            const char c = code_[i_];
            if (c == '#' && AtLineStart()) {
                Preprocessor();
            } else if (IsIdentifierStart(c)) {
                Identifier();
            } else if (IsDigit(c) || (c == '.' && i_ + 1 < code_.size() && IsDigit(code_[i_ + 1]))) {
                // Tested before Operator, so that ".5" becomes one number rather than a dot and an
                // int.
                Number();
            } else if (c == '"') {
                String();
            } else if (c == '\'') {
                Character();
            } else if (!Operator()) {
                Fail(here_, std::string("the character '") + c + "' has no meaning in AGS Script");
            }
        }
        // The End token is added after a failure too, so the token list is never empty.
        Token end;
        end.kind = TokenKind::End;
        end.at = end.end = here_;
        end.offset = end.endOffset = i_;
        out_.tokens.push_back(end);
        return std::move(out_);
    }

private:
    char Peek(size_t ahead = 0) const { return i_ + ahead < code_.size() ? code_[i_ + ahead] : '\0'; }

    // The one place that moves i_, which keeps line and column in step with it. Columns count
    // bytes, and there is no bounds check: callers make sure that a character is left.
    void Advance() {
        if (code_[i_] == '\n') {
            ++here_.line;
            here_.column = 1;
        } else {
            ++here_.column;
        }
        ++i_;
    }

    // Only blanks may stand before the '#'. After code or a closed comment on the same line it is
    // no directive, and Run reports it as a character without meaning.
    bool AtLineStart() const {
        for (size_t k = i_; k > 0; --k) {
            const char c = code_[k - 1];
            if (c == '\n') return true;
            if (c != ' ' && c != '\t' && c != '\r') return false;
        }
        return true;
    }

    void Fail(Position at, std::string message) {
        out_.problems.push_back({at, std::move(message)});
        out_.failed = true;
    }

    // False at the end of the code.
    bool SkipSpaceAndComments() {
        while (i_ < code_.size()) {
            const char c = code_[i_];
            if (std::isspace(static_cast<unsigned char>(c))) {
                Advance();
            } else if (c == '/' && Peek(1) == '/') {
                while (i_ < code_.size() && code_[i_] != '\n') Advance();
            } else if (c == '/' && Peek(1) == '*') {
                const Position start = here_;
                Advance(), Advance();
                while (i_ < code_.size() && !(code_[i_] == '*' && Peek(1) == '/')) Advance();
                if (i_ >= code_.size()) {
                    Fail(start, "this comment (/*) is never closed with */");
                    return false;
                }
                Advance(), Advance();
            } else {
                return true;
            }
        }
        return false;
    }

    // start_ holds one token's beginning at a time, so Finish must come before the next Begin. A
    // token that fails in between is simply dropped.
    Token Begin(TokenKind kind) {
        Token t;
        t.kind = kind;
        t.at = here_;
        t.offset = start_ = i_;
        return t;
    }

    void Finish(Token& t) {
        t.text = std::string(code_.substr(start_, i_ - start_));
        t.end = here_;
        t.endOffset = i_;
        out_.tokens.push_back(std::move(t));
    }

    // Consumes the whole line and produces no token. Only defines are kept, with the rest of the
    // line as raw text: "#define SPEED 40" gives SPEED and "40", and a name alone gives an empty
    // value.
    void Preprocessor() {
        const size_t start = i_;
        while (i_ < code_.size() && code_[i_] != '\n') Advance();
        const std::string line = Trim(code_.substr(start + 1, i_ - start - 1));
        if (line.rfind("define", 0) != 0) return;
        std::string rest = Trim(std::string_view(line).substr(6));
        size_t name = 0;
        while (name < rest.size() && IsIdentifierChar(rest[name])) ++name;
        if (name == 0) return;
        out_.defines.emplace_back(rest.substr(0, name), Trim(std::string_view(rest).substr(name)));
    }

    void Identifier() {
        Token t = Begin(TokenKind::Identifier);
        while (i_ < code_.size() && IsIdentifierChar(code_[i_])) Advance();
        Finish(t);
    }

    void Number() {
        Token t = Begin(TokenKind::Int);
        // Hexadecimal comes first and returns early, since an 'e' or 'f' in it is a digit and not
        // an exponent or suffix. A "0x" without a digit falls through and fails below.
        if (Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X') && std::isxdigit(static_cast<unsigned char>(Peek(2)))) {
            Advance(), Advance();
            while (std::isxdigit(static_cast<unsigned char>(Peek()))) Advance();
            Finish(t);
            return;
        }
        while (IsDigit(Peek())) Advance();
        if (Peek() == '.') {
            t.kind = TokenKind::Float;
            Advance();
            while (IsDigit(Peek())) Advance();
        }
        // An 'e' counts as an exponent only when digits follow, so "1e-5" is a float, while "2e"
        // is left to the check below. The two steps take the 'e' and the sign or first digit.
        if ((Peek() == 'e' || Peek() == 'E') &&
            (IsDigit(Peek(1)) || ((Peek(1) == '-' || Peek(1) == '+') && IsDigit(Peek(2))))) {
            t.kind = TokenKind::Float;
            Advance(), Advance();
            while (IsDigit(Peek())) Advance();
        }
        if (t.kind == TokenKind::Float && (Peek() == 'f' || Peek() == 'F')) Advance();
        if (IsIdentifierChar(Peek())) {
            Fail(here_, "a number runs straight into a name here; put an operator or a space between them");
            return;
        }
        Finish(t);
    }

    // One escape after its backslash, appended to `value`. Unknown escapes
    // are reported and read as the character itself, so that checking goes on.
    void Escape(Token& t, std::string& value) {
        const Position backslash = here_;
        Advance();  // the backslash
        const char c = Peek();
        // The end is left unread, so that the caller sees it and reports the literal as unclosed.
        if (c == '\0' || c == '\n') return;
        Advance();
        switch (c) {
            case '\\': case '"': case '\'': case '?': value += c; return;
            case '[': value += "\\["; return;  // AGS's own: a literal '[' rather than a line break
            case 'a': value += '\a'; break;
            case 'b': value += '\b'; break;
            case 'e': value += '\x1b'; break;
            case 'f': value += '\f'; break;
            case 'n': value += '\n'; break;
            case 'r': value += '\r'; break;
            case 't': value += '\t'; break;
            case 'v': value += '\v'; break;
            case 'x': {
                int n = 0, digits = 0;
                // At most two digits are taken: "\x414" gives 4 * 16 + 1 = 65, the letter A,
                // followed by a plain '4'.
                while (digits < 2 && std::isxdigit(static_cast<unsigned char>(Peek()))) {
                    const char h = Peek();
                    n = n * 16 + (IsDigit(h) ? h - '0' : (std::tolower(h) - 'a' + 10));
                    Advance();
                    ++digits;
                }
                if (digits == 0) {
                    out_.problems.push_back({backslash, "\\x in a string must be followed by hexadecimal digits"});
                    return;
                }
                value += static_cast<char>(n);
                t.controls.push_back({backslash, 'x'});
                return;
            }
            default:
                if (c >= '0' && c <= '7') {
                    int n = c - '0';
                    // Up to three octal digits, as long as the value fits a byte: "\101" goes 1,
                    // 8, 65, but "\777" stops at 63 because 511 is too large, and its last 7 stays
                    // ordinary text.
                    for (int k = 0; k < 2 && Peek() >= '0' && Peek() <= '7' && n * 8 + (Peek() - '0') <= 255; ++k) {
                        n = n * 8 + (Peek() - '0');
                        Advance();
                    }
                    value += static_cast<char>(n);
                    t.controls.push_back({backslash, c});
                    return;
                }
                // One report a literal: a path of single backslashes has several.
                if (!unknownEscape_)
                    out_.problems.push_back(
                        {backslash, std::string("'\\") + c + "' is not an escape AGS Script knows: a backslash in a "
                                                              "string starts an escape, so write \\\\ for one backslash"});
                unknownEscape_ = true;
                value += c;
                return;
        }
        // Reached only by the named control characters, whose cases break; the other cases return
        // after their own bookkeeping.
        t.controls.push_back({backslash, c});
    }

    // The token's text keeps the source with its quotes, and value holds the decoded content. An
    // escaped quote is consumed by Escape, so it never ends the string.
    void String() {
        Token t = Begin(TokenKind::String);
        const Position open = here_;
        Advance();
        unknownEscape_ = false;
        std::string value;
        for (;;) {
            const char c = Peek();
            if (c == '\0' || c == '\n' || c == '\r') {
                Fail(open, "this string is not closed on its line (a \" is missing; in AGS Script a line break in "
                           "text is written [)");
                return;
            }
            if (c == '"') {
                Advance();
                break;
            }
            if (c == '\\') {
                Escape(t, value);
                continue;
            }
            value += c;
            Advance();
        }
        t.value = value;
        Finish(t);
    }

    void Character() {
        Token t = Begin(TokenKind::Char);
        const Position open = here_;
        Advance();
        std::string value;
        if (Peek() == '\\') Escape(t, value);
        else if (Peek() != '\0' && Peek() != '\n' && Peek() != '\'') value += Peek(), Advance();
        // The size is counted in bytes after decoding, so '' fails, and so does a character that
        // takes several bytes in UTF-8.
        if (Peek() != '\'' || value.size() != 1) {
            Fail(open, "a character literal holds exactly one character between single quotes ('a')");
            return;
        }
        Advance();
        t.value = value;
        Finish(t);
    }

    bool Operator() {
        // The first match wins, which is why the table's order matters. Near the end of the code
        // substr just returns less, and longer operators do not match.
        for (std::string_view op : kOperators) {
            if (code_.substr(i_, op.size()) != op) continue;
            Token t = Begin(TokenKind::Punct);
            for (size_t k = 0; k < op.size(); ++k) Advance();
            Finish(t);
            return true;
        }
        return false;
    }

    // A view, not a copy: the code must outlive the Reader.
    std::string_view code_;
    size_t i_ = 0;
    size_t start_ = 0;
    Position here_;
    bool unknownEscape_ = false;
    Lexed out_;
};

}  // namespace

Lexed Lex(std::string_view code) { return Reader(code).Run(); }

// Blocks in other languages are followed too, so that their closing fence is not taken for an
// opening one. A block that is never closed runs to the end of the text and is still returned.
std::vector<CodeBlock> AgsBlocksOfMarkdown(std::string_view markdown) {
    std::vector<CodeBlock> blocks;
    int line = 0;
    bool inBlock = false, wanted = false;
    size_t pos = 0;
    while (pos <= markdown.size()) {
        size_t end = markdown.find('\n', pos);
        if (end == std::string_view::npos) end = markdown.size();
        std::string_view text = markdown.substr(pos, end - pos);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        ++line;
        const std::string trimmed = Trim(text);
        if (!inBlock) {
            if (trimmed.rfind("```", 0) == 0) {
                inBlock = true;
                wanted = Trim(std::string_view(trimmed).substr(3)) == "ags";
                if (wanted) blocks.push_back({line + 1, {}});
            }
        } else if (trimmed == "```") {
            inBlock = false;
        } else if (wanted) {
            blocks.back().code += std::string(text) + "\n";
        }
        if (end == markdown.size()) break;
        pos = end + 1;
    }
    return blocks;
}

// The first pass finds the heading and where its section ends, the second picks the first ags
// block between them. The heading is passed without its '#' signs and matches at every level. When
// the result is false, out is unchanged.
bool AgsBlockUnderHeading(std::string_view markdown, std::string_view heading, CodeBlock& out) {
    int line = 0, headingLine = 0;
    size_t pos = 0;
    bool inBlock = false;
    while (pos <= markdown.size()) {
        size_t end = markdown.find('\n', pos);
        if (end == std::string_view::npos) end = markdown.size();
        std::string_view text = markdown.substr(pos, end - pos);
        ++line;
        const std::string trimmed = Trim(text);
        // Fences are tracked so that a "#define" inside a block is not read as a heading.
        if (trimmed.rfind("```", 0) == 0) inBlock = !inBlock;
        if (!inBlock && trimmed.rfind('#', 0) == 0) {
            const size_t hashes = trimmed.find_first_not_of('#');
            const bool match = hashes != std::string::npos && Trim(std::string_view(trimmed).substr(hashes)) == heading;
            if (headingLine != 0 && !match) break;  // the next heading: the section had no block
            if (match) headingLine = line;
        }
        if (end == markdown.size()) break;
        pos = end + 1;
    }
    if (headingLine == 0) return false;
    for (const CodeBlock& block : AgsBlocksOfMarkdown(markdown)) {
        // Here line is where the first pass stopped: the next heading or the last line.
        if (block.firstLine > headingLine && block.firstLine <= line) {
            out = block;
            return true;
        }
    }
    return false;
}

}  // namespace pgfx::ags
