// Just enough of AGS Script's lexical rules to find calls: comments and the
// insides of string and character literals are blanked out (line breaks
// kept, so positions and line numbers stay), and the code blocks of a
// Markdown file are picked out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pgfx::ags {

// The text with every comment and the contents of every literal replaced by
// spaces; the quotes stay.
std::string BlankCommentsAndLiterals(std::string_view code);

struct CodeBlock {
    int firstLine;  // line number, in the whole file, of the block's first line
    std::string code;
};

// The fenced blocks of a Markdown text whose info string is `ags`.
std::vector<CodeBlock> AgsBlocksOfMarkdown(std::string_view markdown);

struct Call {
    std::string name;
    int line;                        // 1-based, in the text given
    bool called;                     // followed by an argument list
    std::vector<std::string> args;   // trimmed argument texts
};

// Every identifier that starts with `prefix` in blanked code, with its
// argument list split at the commas outside brackets.
std::vector<Call> FindCalls(std::string_view blanked, std::string_view prefix);

// True for a whole-number literal or an expression made only of them
// ("3", "-40", "0x1F", "2 * 8"); such an argument is an int in AGS Script.
bool IsWholeNumberExpression(std::string_view arg);

// True for a literal with a decimal point or exponent ("1.0", "-.5", "2e3").
bool IsFloatLiteral(std::string_view arg);

}  // namespace pgfx::ags
