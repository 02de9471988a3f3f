// pgfx_docgen: writes the function reference in docs/reference.md from the
// descriptions in src/plugin/script_docs.txt and the declarations the
// plug-in registers, and
// the announcement for the AGS forums, docs/forum_post.bbcode, from the parts
// of the README marked for it (<!-- forum:begin --> ... <!-- forum:end -->)
// and the same declarations.
//
//   pgfx_docgen SOURCE_DIR            rewrite the reference and the post
//   pgfx_docgen --check SOURCE_DIR    exit 1 when an entry is missing or wrong,
//                                     or a committed section differs
//   --docs FILE                       read the descriptions from FILE instead
#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "docgen/bbcode.h"
#include "docgen/function_docs.h"
#include "plugin/script_table.h"
#include "base/read_file.h"

namespace {

namespace fs = std::filesystem;
using namespace pgfx;

constexpr std::string_view kReferenceBegin = "<!-- functions:begin -->", kReferenceEnd = "<!-- functions:end -->";
constexpr std::string_view kForumBegin = "<!-- forum:begin -->", kForumEnd = "<!-- forum:end -->";

#ifndef PGFX_VERSION
#define PGFX_VERSION "unknown"
#endif
#ifndef PGFX_HOME_URL
#define PGFX_HOME_URL "https://example.invalid/ags_Pellborn_GFX"
#endif

// The forum post: a title with the version, the README's marked parts in
// BBCode, and the script API summary. Empty when the README marks nothing.
std::string ForumPost(const std::string& readme, const std::vector<pgfx::host::ScriptDeclaration>& registered) {
    std::string parts;
    for (size_t at = readme.find(kForumBegin); at != std::string::npos; at = readme.find(kForumBegin, at)) {
        const size_t start = at + kForumBegin.size();
        const size_t end = readme.find(kForumEnd, start);
        if (end == std::string::npos) break;
        parts += readme.substr(start, end - start) + "\n";
        at = end;
    }
    if (parts.empty()) return "";
    // The README names the download generically; the post names this version's.
    for (size_t at = parts.find("<version>"); at != std::string::npos; at = parts.find("<version>", at))
        parts.replace(at, 9, PGFX_VERSION);
    return std::string("[size=16pt][b]ags_Pellborn_GFX ") + PGFX_VERSION +
           ": Pellborn's VELT Graphics Library[/b][/size]\n\n" + pgfx::docs::MarkdownToBBCode(parts, PGFX_HOME_URL) +
           "\n" + pgfx::docs::ForumApiSection(registered, PGFX_HOME_URL) +
           "\n[i]Made from the project's README by pgfx_docgen.[/i]\n";
}

// Reports a failure itself, so callers just pass on the exit status.
bool Read(const fs::path& path, std::string& text) {
    std::string why;
    if (host::ReadWholeFile(path.string(), text, why)) return true;
    std::cerr << "pgfx_docgen: " << path.string() << ": " << why << "\n";
    return false;
}

// Writes under a temporary name and renames, so no half-written file is left.
bool Write(const fs::path& path, const std::string& text) {
    // In the same folder as the target, so the rename stays within one file system.
    const fs::path temporary = path.string() + ".tmp";
    {
        // Binary mode keeps the line ends exactly as they are in the text. The inner scope closes
        // the stream before the rename.
        std::ofstream out(temporary, std::ios::binary);
        out << text;
        if (!out) {
            std::cerr << "pgfx_docgen: cannot write " << temporary.string() << "\n";
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) std::cerr << "pgfx_docgen: cannot rename to " << path.string() << ": " << ec.message() << "\n";
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Generates the function reference of docs/reference.md and the forum post"};
    bool check = false;
    std::string sourceDir, docsFile;
    app.add_flag("--check", check, "compare instead of writing; exit 1 on any difference");
    app.add_option("--docs", docsFile, "the descriptions file (default: SOURCE_DIR/src/plugin/script_docs.txt)");
    app.add_option("source_dir", sourceDir, "the repository's top folder")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }

    const fs::path root(sourceDir);
    if (docsFile.empty()) docsFile = (root / "src/plugin/script_docs.txt").string();

    std::vector<host::ScriptDeclaration> registered;
    for (const ScriptFunction& f : kScriptFunctions) {
        host::ScriptDeclaration d;
        std::string why;
        if (!host::ParseScriptDeclaration(f.declaration, d, &why)) {
            std::cerr << "pgfx_docgen: " << f.name << ": " << why << "\n";
            return 1;
        }
        registered.push_back(d);
    }

    std::string docsText;
    if (!Read(docsFile, docsText)) return 1;
    std::vector<docs::FunctionDoc> entries;
    std::string why;
    if (!docs::ParseFunctionDocs(docsText, entries, &why)) {
        std::cerr << docsFile << ": " << why << "\n";
        return 1;
    }
    std::vector<std::string> problems;
    docs::CheckFunctionDocs(registered, entries, problems);
    for (const std::string& p : problems) std::cerr << docsFile << ": " << p << "\n";
    if (!problems.empty()) return 1;

    struct Target {
        fs::path path;
        std::string_view begin, end;
        std::string body;
    };
    const Target targets[] = {
        {root / "docs/reference.md", kReferenceBegin, kReferenceEnd, docs::ReferenceSection(registered, entries)},
    };
    int status = 0;
    for (const Target& t : targets) {
        std::string document;
        if (!Read(t.path, document)) return 1;
        std::string updated = document;
        if (!docs::ReplaceBetween(updated, t.begin, t.end, t.body)) {
            std::cerr << "pgfx_docgen: " << t.path.string() << " lacks the markers " << t.begin << " and " << t.end
                      << "\n";
            return 1;
        }
        if (updated == document) continue;
        if (check) {
            std::cerr << "pgfx_docgen: " << t.path.string()
                      << " differs from what its descriptions give; run scripts/docs.sh\n";
            status = 1;
        } else if (!Write(t.path, updated)) {
            return 1;
        }
    }
    // The forum post is the whole file.
    std::string readme, post;
    if (!Read(root / "README.md", readme)) return 1;
    const std::string wanted = ForumPost(readme, registered);
    if (wanted.empty()) {
        std::cerr << "pgfx_docgen: README.md marks no part for the forum post (" << kForumBegin << " ... " << kForumEnd
                  << ")\n";
        return 1;
    }
    const fs::path postPath = root / "docs/forum_post.bbcode";
    std::string committed;
    std::error_code missing;
    if (fs::exists(postPath, missing)) Read(postPath, committed);
    if (committed != wanted) {
        if (check) {
            std::cerr << "pgfx_docgen: " << postPath.string()
                      << " differs from what README.md and the declarations give; run scripts/docs.sh\n";
            status = 1;
        } else if (!Write(postPath, wanted)) {
            return 1;
        }
    }
    return status;
}
