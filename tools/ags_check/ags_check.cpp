// pgfx_ags_check: reads AGS Script files (.asc, .ash) and the `ags` code
// blocks of Markdown files, and reports every call of a VELT_ function that
// the AGS script compiler would refuse or that would fail at run time:
//   - a function the plug-in does not register (a typing error or an old name);
//   - a wrong number of arguments;
//   - a whole-number literal where the declaration says float (AGS Script
//     does not turn 40 into 40.0: write 40.0), a literal with a decimal
//     point where it says int, or a number where it says String.
// The declarations are the plug-in's own script header, read from the
// registration table this tool is linked with.
//
//   pgfx_ags_check PATH...    files, or folders searched for .asc, .ash, .md
// Exit status 0 when every call is right, 1 when any is not, 2 for a bad
// command line or a path that cannot be read.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>

#include "ags_check/ags_lexer.h"
#include "plugin/script_table.h"
#include "base/read_file.h"
#include "engine/script_declarations.h"

namespace {

namespace fs = std::filesystem;
using namespace pgfx;

using Declarations = std::map<std::string, host::ScriptDeclaration, std::less<>>;

std::string Plural(size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

int CheckCode(const std::string& path, int firstLine, const std::string& code, const Declarations& declarations) {
    int problems = 0;
    const std::string blanked = ags::BlankCommentsAndLiterals(code);
    for (const ags::Call& call : ags::FindCalls(blanked, "VELT_")) {
        const std::string where = path + ":" + std::to_string(firstLine + call.line - 1) + ": ";
        auto found = declarations.find(call.name);
        if (found == declarations.end()) {
            std::cout << where << call.name << " is not a function the plug-in registers\n";
            ++problems;
            continue;
        }
        if (!call.called) continue;
        const host::ScriptDeclaration& d = found->second;
        if (call.args.size() != d.parameters.size()) {
            std::cout << where << call.name << " takes " << Plural(d.parameters.size(), "argument") << " ("
                      << d.ParameterList() << "), given " << call.args.size() << "\n";
            ++problems;
            continue;
        }
        for (size_t i = 0; i < call.args.size(); ++i) {
            const host::ScriptParameter& p = d.parameters[i];
            const std::string& arg = call.args[i];
            if (p.type == host::ScriptType::Float && ags::IsWholeNumberExpression(arg)) {
                std::cout << where << call.name << ": argument " << i + 1 << " (" << p.name
                          << ") is declared float, but " << arg
                          << " is a whole number; write it with a decimal point\n";
                ++problems;
            } else if (p.type == host::ScriptType::String &&
                       (ags::IsWholeNumberExpression(arg) || ags::IsFloatLiteral(arg))) {
                std::cout << where << call.name << ": argument " << i + 1 << " (" << p.name
                          << ") is declared String, but " << arg << " is a number\n";
                ++problems;
            } else if ((p.type == host::ScriptType::Int || p.type == host::ScriptType::Bool) &&
                       ags::IsFloatLiteral(arg)) {
                std::cout << where << call.name << ": argument " << i + 1 << " (" << p.name << ") is declared "
                          << host::ScriptTypeName(p.type) << ", but " << arg << " is a float\n";
                ++problems;
            }
        }
    }
    return problems;
}

bool Wanted(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".asc" || ext == ".ash" || ext == ".md";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Checks the VELT_ calls of AGS Script files and of the ags code blocks of Markdown files"};
    std::vector<std::string> paths;
    app.add_option("paths", paths, "files, or folders searched for .asc, .ash and .md files")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }

    Declarations declarations;
    std::vector<host::ScriptDeclaration> parsed;
    std::string why;
    if (!host::ParseScriptHeader(std::string_view(ScriptHeader(), ScriptHeaderLength()), parsed, &why)) {
        std::cerr << "pgfx_ags_check: the plug-in's header does not parse: " << why << "\n";
        return 1;
    }
    for (host::ScriptDeclaration& d : parsed) declarations.emplace(d.name, d);

    std::vector<fs::path> files;
    for (const std::string& p : paths) {
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            for (const auto& entry : fs::recursive_directory_iterator(p, ec))
                if (entry.is_regular_file() && Wanted(entry.path())) files.push_back(entry.path());
        } else if (fs::is_regular_file(p, ec)) {
            files.push_back(p);
        } else {
            std::cerr << "pgfx_ags_check: " << p << ": no such file or folder\n";
            return 2;
        }
    }
    std::sort(files.begin(), files.end());

    int problems = 0;
    size_t checkedCode = 0;
    for (const fs::path& file : files) {
        std::string text;
        if (!host::ReadWholeFile(file.string(), text, why)) {
            std::cerr << "pgfx_ags_check: " << file.string() << ": " << why << "\n";
            return 2;
        }
        if (file.extension() == ".md") {
            for (const ags::CodeBlock& block : ags::AgsBlocksOfMarkdown(text)) {
                problems += CheckCode(file.string(), block.firstLine, block.code, declarations);
                ++checkedCode;
            }
        } else {
            problems += CheckCode(file.string(), 1, text, declarations);
            ++checkedCode;
        }
    }
    if (problems != 0) {
        std::cout << "pgfx_ags_check: " << Plural(static_cast<size_t>(problems), "wrong call") << "\n";
        return 1;
    }
    std::cout << "pgfx_ags_check: " << Plural(files.size(), "file") << ", " << Plural(checkedCode, "script")
              << " checked, every call is right\n";
    return 0;
}
