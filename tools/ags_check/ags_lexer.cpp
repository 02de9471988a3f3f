/*
 * Scans AGS Script text character by character, without building a syntax tree. Script text goes
 * through BlankCommentsAndLiterals before FindCalls, which counts brackets and commas and would be
 * misled by those inside strings or comments. For Markdown, AgsBlocksOfMarkdown first cuts out the
 * code and records where it began. The trimmed argument texts of each call can then be given to
 * the two literal tests. The functions share no state.
 */
#include "ags_check/ags_lexer.h"

#include <cctype>

namespace pgfx::ags {
namespace {

// The cast matters: isalnum is undefined for negative values, which a plain char can hold for
// non-ASCII bytes.
bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace

std::string BlankCommentsAndLiterals(std::string_view code) {
    std::string out(code);
    size_t i = 0;
    // Overwrites in place and spares line breaks, so an offset or line number in the result is
    // also right for the source.
    auto blank = [&](size_t at) {
        if (out[at] != '\n') out[at] = ' ';
    };
    while (i < out.size()) {
        if (out[i] == '/' && i + 1 < out.size() && out[i + 1] == '/') {
            while (i < out.size() && out[i] != '\n') blank(i++);
        } else if (out[i] == '/' && i + 1 < out.size() && out[i + 1] == '*') {
            blank(i++);
            blank(i++);
            while (i < out.size() && !(out[i] == '*' && i + 1 < out.size() && out[i + 1] == '/')) blank(i++);
            if (i < out.size()) blank(i++), blank(i++);
        } else if (out[i] == '"' || out[i] == '\'') {
            const char quote = out[i++];
            // A line break also ends a literal, so a missing quote spoils one line at most.
            while (i < out.size() && out[i] != quote && out[i] != '\n') {
                // Takes the backslash together with the character after it, so an escaped quote
                // does not end the literal.
                if (out[i] == '\\' && i + 1 < out.size() && out[i + 1] != '\n') blank(i++);
                blank(i++);
            }
            if (i < out.size() && out[i] == quote) ++i;
        } else {
            ++i;
        }
    }
    return out;
}

std::vector<CodeBlock> AgsBlocksOfMarkdown(std::string_view markdown) {
    std::vector<CodeBlock> blocks;
    int line = 0;
    bool inBlock = false, wanted = false;
    std::string fence;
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
                fence = "```";
                // Blocks of other languages are tracked too, but not stored; otherwise their
                // closing fence would look like an opening one.
                wanted = Trim(std::string_view(trimmed).substr(3)) == "ags";
                if (wanted) blocks.push_back({line + 1, {}});
            }
        } else if (trimmed == fence) {
            inBlock = false;
        } else if (wanted) {
            blocks.back().code += std::string(text) + "\n";
        }
        if (end == markdown.size()) break;
        pos = end + 1;
    }
    return blocks;
}

std::vector<Call> FindCalls(std::string_view code, std::string_view prefix) {
    std::vector<Call> calls;
    int line = 1;
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i] == '\n') {
            ++line;
            continue;
        }
        // Only the start of an identifier counts, so with the prefix "VELT_" the name "MY_VELT_X"
        // is not matched.
        if (!IsIdentifierChar(code[i]) || (i > 0 && IsIdentifierChar(code[i - 1]))) continue;
        size_t end = i;
        while (end < code.size() && IsIdentifierChar(code[end])) ++end;
        std::string_view word = code.substr(i, end - i);
        if (word.rfind(prefix, 0) != 0) {
            i = end - 1;
            continue;
        }
        Call call{std::string(word), line, false, {}};
        size_t j = end;
        while (j < code.size() && (code[j] == ' ' || code[j] == '\t' || code[j] == '\r' || code[j] == '\n')) ++j;
        if (j < code.size() && code[j] == '(') {
            call.called = true;
            int depth = 0;
            size_t start = j + 1;
            size_t k = j;
            for (; k < code.size(); ++k) {
                const char c = code[k];
                if (c == '(' || c == '[') {
                    ++depth;
                } else if (c == ')' || c == ']') {
                    if (--depth == 0) break;
                } else if (c == ',' && depth == 1) {
                    // Depth 1 is the call's own list; commas in nested calls or index brackets lie
                    // deeper and stay in the argument.
                    call.args.push_back(Trim(code.substr(start, k - start)));
                    start = k + 1;
                }
            }
            // "()" gives no arguments, while "(1,)" gives two, the second empty. An unclosed list
            // runs to the end of the text.
            const std::string last = Trim(code.substr(start, (k < code.size() ? k : code.size()) - start));
            if (!last.empty() || !call.args.empty()) call.args.push_back(last);
        }
        calls.push_back(call);
        // Resumes right after the name, not after the list, so nested calls are found and line
        // breaks in the arguments are counted. "VELT_A(VELT_B(1), 2)" yields both calls.
        i = end - 1;
    }
    return calls;
}

bool IsWholeNumberExpression(std::string_view arg) {
    bool digit = false;
    for (size_t i = 0; i < arg.size(); ++i) {
        const char c = arg[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digit = true;
            // A hexadecimal literal: 0x and its digits.
            if (c == '0' && i + 1 < arg.size() && (arg[i + 1] == 'x' || arg[i + 1] == 'X')) {
                i += 2;
                while (i < arg.size() && std::isxdigit(static_cast<unsigned char>(arg[i]))) ++i;
                // Steps back to the last hex digit, as the loop's own increment follows.
                --i;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '+' || c == '-' || c == '*' || c == '/' || c == '%' || c == '(' ||
            c == ')')
            continue;
        return false;
    }
    // Without a digit, text such as "-" or "()" would pass.
    return digit;
}

bool IsFloatLiteral(std::string_view arg) {
    size_t i = 0;
    if (i < arg.size() && (arg[i] == '-' || arg[i] == '+')) ++i;
    bool digits = false, point = false, exponent = false;
    for (; i < arg.size(); ++i) {
        const char c = arg[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
        } else if (c == '.' && !point && !exponent) {
            point = true;
        } else if ((c == 'e' || c == 'E') && digits && !exponent) {
            exponent = true;
            if (i + 1 < arg.size() && (arg[i + 1] == '-' || arg[i + 1] == '+')) ++i;
        } else {
            return false;
        }
    }
    // "40" has neither point nor exponent and is refused; "-.5" and "2e3" pass.
    return digits && (point || exponent);
}

}  // namespace pgfx::ags
