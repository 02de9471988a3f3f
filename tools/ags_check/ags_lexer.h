// AGS Script's lexical rules: comments, preprocessor lines, identifiers,
// int and float literals, string and character literals with their escapes
// (as the editor's compiler reads them), and operators. Every token keeps
// its line and column, so that a report can point at it. The code blocks of
// a Markdown file are picked out here too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pgfx::ags {

// 1-based line and column (in bytes) within the code given.
struct Position {
    int line = 1;
    int column = 1;
};

enum class TokenKind { Identifier, Int, Float, String, Char, Punct, End };

// An escape in a string literal that stands for a control character
// (\t, \n, ...): right in a message, a mistake in a file name.
struct ControlEscape {
    Position at;
    char letter;
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;   // as written (a string literal with its quotes)
    std::string value;  // a string or character literal's characters, escapes decoded
    Position at;        // the first character
    Position end;       // just after the last character
    size_t offset = 0;     // of the first character, in the code
    size_t endOffset = 0;  // just after the last
    std::vector<ControlEscape> controls;
};

struct Problem {
    Position at;
    std::string message;
};

struct Lexed {
    std::vector<Token> tokens;  // ends with one End token
    // Escapes AGS Script does not know and similar slips: reported, and the
    // literal still read, so that checking can go on.
    std::vector<Problem> problems;
    // A fault that ends reading (a string or comment that never closes, a
    // character that belongs nowhere); the tokens stop there.
    bool failed = false;
    // #define NAME VALUE lines, for names the code may use.
    std::vector<std::pair<std::string, std::string>> defines;
};

Lexed Lex(std::string_view code);

struct CodeBlock {
    int firstLine;  // line number, in the whole file, of the block's first line
    std::string code;
};

// The fenced blocks of a Markdown text whose info string is `ags`.
std::vector<CodeBlock> AgsBlocksOfMarkdown(std::string_view markdown);

// The first `ags` block after the heading whose text is `heading` (any
// level), or false.
bool AgsBlockUnderHeading(std::string_view markdown, std::string_view heading, CodeBlock& out);

}  // namespace pgfx::ags
