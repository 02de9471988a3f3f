// pgfx_ags_check: reads AGS Script files (.asc, .ash) and the `ags` code
// blocks of Markdown files, and reports what the AGS script compiler would
// refuse and what compiles but makes the plug-in do nothing (ags_checker.h
// lists the rules). The plug-in's functions are read from the list its
// registration table is built from (plugin/script_function_list.h), so the
// checker cannot drift from it, needs none of the plug-in's code and is built
// for Windows too.
//
//   pgfx_ags_check PATH...     files, or folders searched for .asc, .ash, .md
//   pgfx_ags_check --lua FILE.asc
//   pgfx_ags_check --lua --heading HEADING FILE.md
//                              prints the script (or the ags block under the
//                              heading) as Lua for agsfx: ags_lua.h; the
//                              manual's recipes are played so
// Exit status 0 when everything is right, 1 when anything is not, 2 for a bad
// command line or a path that cannot be read.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>

#include "ags_check/ags_checker.h"
#include "ags_check/ags_lua.h"
#include "base/read_file.h"
#include "engine/script_declarations.h"

namespace {

namespace fs = std::filesystem;
using namespace pgfx;

#define PGFX_SCRIPT_FUNCTION(name, declaration) declaration,
const char* const kDeclarations[] = {
#include "plugin/script_function_list.h"
};
#undef PGFX_SCRIPT_FUNCTION

std::string Plural(size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

bool PluginFunctions(std::map<std::string, ags::Signature>& out) {
    std::vector<host::ScriptDeclaration> parsed;
    std::string why;
    for (const char* line : kDeclarations) {
        host::ScriptDeclaration d;
        if (!host::ParseScriptDeclaration(line, d, &why)) {
            std::cerr << "pgfx_ags_check: the plug-in's declaration does not parse: " << line << ": " << why << "\n";
            return false;
        }
        parsed.push_back(d);
    }
    for (const host::ScriptDeclaration& d : parsed) {
        ags::Signature s;
        s.name = d.name;
        s.result = ags::TypeOfName(host::ScriptTypeName(d.result));
        for (const host::ScriptParameter& p : d.parameters) {
            ags::Parameter param;
            param.type = ags::TypeOfName(host::ScriptTypeName(p.type));
            param.name = p.name;
            s.params.push_back(param);
        }
        s.required = s.params.size();
        s.declaration = d.text;
        out.emplace(d.name, std::move(s));
    }
    return true;
}

bool Wanted(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".asc" || ext == ".ash" || ext == ".md";
}

struct Source {
    std::string path;
    int firstLine;  // of the code within the file
    ags::Unit unit;
};

int PrintLua(const std::string& path, const std::string& heading) {
    std::string text, why;
    if (!host::ReadWholeFile(path, text, why)) {
        std::cerr << "pgfx_ags_check: " << path << ": " << why << "\n";
        return 2;
    }
    ags::CodeBlock block{1, text};
    std::string origin = path;
    if (!heading.empty()) {
        if (!ags::AgsBlockUnderHeading(text, heading, block)) {
            std::cerr << "pgfx_ags_check: " << path << " has no ags block under the heading \"" << heading << "\"\n";
            return 2;
        }
        origin += ", \"" + heading + "\"";
    }
    std::map<std::string, ags::Signature> plugin;
    if (!PluginFunctions(plugin)) return 1;
    ags::Checker checker(plugin);
    ags::Unit unit = ags::ReadUnit(block.code, false);
    const std::vector<ags::Finding> findings = checker.Check(unit);
    if (!findings.empty()) {
        for (const ags::Finding& f : findings)
            std::cerr << path << ":" << block.firstLine + f.at.line - 1 << ":" << f.at.column << ": " << f.message
                      << "\n";
        return 1;
    }
    std::string lua;
    if (!ags::TranslateToLua(unit, origin, lua, why)) {
        std::cerr << "pgfx_ags_check: " << origin << ": " << why << "\n";
        return 1;
    }
    std::cout << lua;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Checks AGS Script files and the ags code blocks of Markdown files"};
    std::vector<std::string> paths;
    bool lua = false;
    std::string heading;
    app.add_option("paths", paths, "files, or folders searched for .asc, .ash and .md files")->required();
    app.add_flag("--lua", lua, "print the one file given (with --heading: its ags block under that heading) as Lua");
    app.add_option("--heading", heading, "with --lua: the heading of the Markdown file's block to print");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    if (!heading.empty() && !lua) {
        std::cerr << "pgfx_ags_check: --heading goes with --lua\n";
        return 2;
    }
    if (lua) {
        if (paths.size() != 1) {
            std::cerr << "pgfx_ags_check: --lua takes exactly one file\n";
            return 2;
        }
        return PrintLua(paths[0], heading);
    }

    std::map<std::string, ags::Signature> plugin;
    if (!PluginFunctions(plugin)) return 1;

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

    std::vector<Source> sources;
    for (const fs::path& file : files) {
        std::string text, why;
        if (!host::ReadWholeFile(file.string(), text, why)) {
            std::cerr << "pgfx_ags_check: " << file.string() << ": " << why << "\n";
            return 2;
        }
        if (file.extension() == ".md") {
            for (const ags::CodeBlock& block : ags::AgsBlocksOfMarkdown(text))
                sources.push_back({file.string(), block.firstLine, ags::ReadUnit(block.code, true)});
        } else {
            sources.push_back({file.string(), 1, ags::ReadUnit(text, false)});
        }
    }

    // A room script may call what the global script's header imports.
    ags::Checker checker(plugin);
    for (const Source& s : sources)
        if (s.path.size() < 3 || s.path.substr(s.path.size() - 3) != ".md") checker.Share(s.unit);

    size_t problems = 0;
    for (Source& s : sources) {
        for (const ags::Finding& f : checker.Check(s.unit)) {
            std::cout << s.path << ":" << s.firstLine + f.at.line - 1 << ":" << f.at.column << ": " << f.message
                      << "\n";
            ++problems;
        }
    }
    if (problems != 0) {
        std::cout << "pgfx_ags_check: " << Plural(problems, "problem") << "\n";
        return 1;
    }
    std::cout << "pgfx_ags_check: " << Plural(files.size(), "file") << ", " << Plural(sources.size(), "script")
              << " checked, no problems found\n";
    return 0;
}
