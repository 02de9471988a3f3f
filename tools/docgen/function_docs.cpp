/*
 * Reads the function descriptions, checks them against the declarations the plug-in registers, and
 * renders both as a Markdown reference and a BBCode list. ParseFunctionDocs turns the text into
 * entries, CheckFunctionDocs compares them with the declarations in both directions, and
 * ReferenceSection and ForumApiSection write their output in registration order, under the
 * headings GroupOf picks. Entries and declarations are matched by function name. ReplaceBetween
 * then puts a generated body between two markers of an existing document. The renderers don't
 * check anything themselves, so the check belongs before them.
 */
#include "docgen/function_docs.h"

#include <cctype>
#include <map>
#include <set>
#include <sstream>

namespace pgfx::docs {
namespace {

// Text of nothing but white space gives an empty string. The casts matter because std::isspace is
// undefined for negative char values.
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

std::vector<std::string> SplitPipes(std::string_view s) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop runs one step past the last character so that the final part is stored too. Empty
    // parts are kept: "a||b" gives three parts, and an empty string gives one.
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '|') {
            parts.push_back(Trim(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    return parts;
}

// Folds a field's lines: single line breaks become spaces, blank lines stay
// paragraph breaks, and lines that start a list item keep their break.
std::string Fold(const std::vector<std::string>& lines) {
    std::string out;
    bool paragraphBreak = false;
    for (const std::string& raw : lines) {
        std::string line = Trim(raw);
        if (line.empty()) {
            // A blank line is only remembered here and written once more text follows, so blank
            // lines at either end of a field leave no trace and several in a row count as one
            // break.
            if (!out.empty()) paragraphBreak = true;
            continue;
        }
        const bool item = line.rfind("- ", 0) == 0 || line.rfind("| ", 0) == 0;
        // The lines "a", "b", "", "- c" fold to "a b\n\n- c". The test for a final '|' serves
        // tables: a "|---|" line does not start with "| ", but the row above it ends in '|', so it
        // still gets a line of its own.
        if (!out.empty()) out += paragraphBreak ? "\n\n" : (item || out.back() == '|' ? "\n" : " ");
        paragraphBreak = false;
        out += line;
    }
    return out;
}

struct Group {
    const char* prefix;
    const char* title;
};

// GroupOf takes the first prefix that matches, and a full function name works as a prefix too.
// Headings are compared by title, so neighbouring functions from two rows with the same title
// share one heading.
constexpr Group kGroups[] = {
    {"VELT_GRAPHICS_", "Graphics: set-up, drawing switch, time scale, filter and fades"},
    {"VELT_TEXTURE_", "Textures"},
    {"VELT_PARTICLE_EMITTER_", "Particle emitters"},
    {"VELT_HasGameRoomChanged", "Room changes"},
    {"VELT_SPRITE_", "Sprites and the draw list"},
    {"VELT_InitForNewGameLoop", "Sprites and the draw list"},
};

std::string GroupOf(std::string_view name) {
    for (const Group& g : kGroups)
        if (name.rfind(g.prefix, 0) == 0) return g.title;
    return "Other";
}

// A table cell: no line breaks, pipes escaped.
std::string Cell(std::string_view s) {
    std::string out;
    for (char c : s) {
        // A raw line break would end the table row, and a raw pipe would start another column.
        if (c == '\n') {
            out += ' ';
        } else if (c == '|') {
            out += "\\|";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// On failure `error`, if given, holds the line and the reason, and `out` may keep the entries read
// so far.
bool ParseFunctionDocs(std::string_view text, std::vector<FunctionDoc>& out, std::string* error) {
    out.clear();
    std::vector<std::string> lines;
    {
        std::string all(text);
        std::istringstream in(all);
        for (std::string line; std::getline(in, line);) {
            // std::getline leaves the '\r' of a CRLF file on the line.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
    }
    // Takes an index from 0 and reports a line number from 1. It returns false so that callers can
    // report and leave in one statement.
    auto fail = [&](size_t index, const std::string& why) {
        if (error) *error = "line " + std::to_string(index + 1) + ": " + why;
        return false;
    };

    // Each field collects its lines, then is folded into the entry.
    std::string key;
    std::vector<std::string> body;
    // Where the open field began: a faulty @param is noticed only when the next field starts or
    // the text ends, but the message should point at the @param itself.
    size_t keyLine = 0;
    auto flush = [&]() -> bool {
        // No field is open at the start of the text or right after @function. When one is, `out`
        // has an entry, because a key is set only after the first @function.
        if (key.empty()) return true;
        FunctionDoc& doc = out.back();
        const std::string folded = Fold(body);
        if (key == "summary") {
            doc.summary = folded;
        } else if (key == "text") {
            doc.text = folded;
        } else if (key == "when") {
            doc.when = folded;
        } else if (key == "returns") {
            doc.returns = folded;
        } else if (key == "param") {
            // Each pipe separates, so none of the five values can contain one. "x | pixels | 0 to
            // 10 | 0 | clamped" gives five parts; leaving out the default gives four and an error.
            std::vector<std::string> parts = SplitPipes(folded);
            if (parts.size() != 5)
                return fail(keyLine, "@param wants NAME | unit | range | default | outside the range, got " +
                                         std::to_string(parts.size()) + " parts");
            doc.parameters.push_back({parts[0], parts[1], parts[2], parts[3], parts[4]});
        }
        key.clear();
        body.clear();
        return true;
    };

    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // After the first @function a line starting with '#' is ordinary field text.
        if (line.rfind("#", 0) == 0 && out.empty()) continue;  // the file's own comment lines before the first entry
        if (line.rfind("@", 0) != 0) {
            if (key.empty()) {
                if (!Trim(line).empty()) return fail(i, "text outside any field");
                continue;
            }
            body.push_back(line);
            continue;
        }
        // The open field has to be stored before a new entry is added, because flush writes to the
        // last entry in `out`.
        if (!flush()) return false;
        const size_t space = line.find(' ');
        // For "@param x" the space is at index 6, so the word is the 5 characters from index 1,
        // "param", and the rest is "x".
        const std::string word = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (word == "function") {
            const std::string name = Trim(rest);
            if (name.empty()) return fail(i, "@function without a name");
            out.push_back(FunctionDoc{});
            out.back().name = name;
            out.back().line = static_cast<int>(i + 1);
            continue;
        }
        if (out.empty()) return fail(i, "@" + word + " before the first @function");
        if (word != "summary" && word != "text" && word != "param" && word != "when" && word != "returns")
            return fail(i, "unknown field @" + word);
        key = word;
        keyLine = i;
        // Text on the marker's own line is the field's first line. If it is empty, Fold skips it,
        // so the text may as well start on the next line.
        body.push_back(rest);
    }
    // The last field has no following marker to close it.
    return flush();
}

void CheckFunctionDocs(const std::vector<host::ScriptDeclaration>& registered, const std::vector<FunctionDoc>& docs,
                       std::vector<std::string>& problems) {
    // The map points into `docs`, which must stay unchanged while it is in use. emplace keeps the
    // first entry of a name, so that is the one compared below.
    std::map<std::string, const FunctionDoc*> byName;
    for (const FunctionDoc& doc : docs) {
        if (!byName.emplace(doc.name, &doc).second)
            problems.push_back("line " + std::to_string(doc.line) + ": a second entry for " + doc.name);
    }
    std::set<std::string> names;
    for (const host::ScriptDeclaration& d : registered) {
        names.insert(d.name);
        auto found = byName.find(d.name);
        if (found == byName.end()) {
            problems.push_back(d.name + ": registered, but has no entry");
            continue;
        }
        const FunctionDoc& doc = *found->second;
        const std::string at = "line " + std::to_string(doc.line) + ": " + d.name + ": ";
        if (doc.summary.empty()) problems.push_back(at + "no @summary");
        if (doc.when.empty()) problems.push_back(at + "no @when (when it takes effect)");
        if (d.result != host::ScriptType::Void && doc.returns.empty())
            problems.push_back(at + "returns " + host::ScriptTypeName(d.result) + " but has no @returns");
        if (d.result == host::ScriptType::Void && !doc.returns.empty())
            problems.push_back(at + "returns nothing but has @returns");
        // Comparing the joined names checks number, spelling and order at once: "x, y" does not
        // match "y, x". Types are not part of the comparison.
        std::string declared, described;
        for (const auto& p : d.parameters) declared += (declared.empty() ? "" : ", ") + p.name;
        for (const auto& p : doc.parameters) described += (described.empty() ? "" : ", ") + p.name;
        if (declared != described)
            problems.push_back(at + "parameters described (" + described + ") are not the declared ones (" +
                               declared + ")");
    }
    // The opposite direction: entries left over from functions that are not registered.
    for (const FunctionDoc& doc : docs)
        if (!names.count(doc.name))
            problems.push_back("line " + std::to_string(doc.line) + ": " + doc.name +
                               " has an entry but the plug-in does not register it");
}

// Has to give the anchor that GitHub makes from the "### name" headings in ReferenceSection:
// VELT_HasGameRoomChanged becomes velt_hasgameroomchanged. The links in both generated sections
// depend on it.
std::string Anchor(std::string_view name) {
    std::string out;
    for (char c : name) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string ReferenceSection(const std::vector<host::ScriptDeclaration>& registered,
                             const std::vector<FunctionDoc>& docs) {
    std::map<std::string, const FunctionDoc*> byName;
    for (const FunctionDoc& doc : docs) byName.emplace(doc.name, &doc);
    std::ostringstream out;
    // The body fills everything between the markers, so it brings its own line breaks to stay
    // clear of the begin marker.
    out << "\n\n" << registered.size()
        << " functions, in the order the plug-in registers them. This part is generated by `scripts/docs.sh` from "
           "`src/plugin/script_docs.txt`; edit that file, not this section.\n";

    std::string group;
    for (const host::ScriptDeclaration& d : registered) {
        // A heading starts wherever the group changes. Registration order is kept, so a group that
        // comes up again after another one gets a second heading and table.
        if (GroupOf(d.name) != group) {
            group = GroupOf(d.name);
            out << "\n**" << group << "**\n\n| Function | What it does |\n|---|---|\n";
        }
        const FunctionDoc* doc = byName.count(d.name) ? byName[d.name] : nullptr;
        out << "| [" << d.name << "](#" << Anchor(d.name) << ") | " << Cell(doc ? doc->summary : "") << " |\n";
    }

    for (const host::ScriptDeclaration& d : registered) {
        const FunctionDoc* doc = byName.count(d.name) ? byName[d.name] : nullptr;
        out << "\n### " << d.name << "\n\n```c\n" << d.text << "\n```\n\n";
        // A function without an entry still gets its heading and declaration, which keeps the link
        // in the table above working.
        if (!doc) continue;
        out << doc->summary << "\n";
        if (!doc->text.empty()) out << "\n" << doc->text << "\n";
        if (!doc->parameters.empty()) {
            out << "\n| Parameter | Unit | Range | Default | Outside the range |\n|---|---|---|---|---|\n";
            for (size_t i = 0; i < doc->parameters.size(); ++i) {
                const ParameterDoc& p = doc->parameters[i];
                // The type comes from the declaration at the same position, not by name, so it is
                // right only when the check found the parameter lists equal. The bound covers an
                // entry with more parameters than the declaration.
                const char* type = i < d.parameters.size() ? host::ScriptTypeName(d.parameters[i].type) : "";
                out << "| `" << p.name << "` (" << type << ") | " << Cell(p.unit) << " | " << Cell(p.range) << " | "
                    << Cell(p.byDefault) << " | " << Cell(p.outside) << " |\n";
            }
        }
        out << "\n**Takes effect:** " << doc->when << "\n";
        out << "\n**Returns:** "
            << (d.result == host::ScriptType::Void ? std::string("nothing.") : doc->returns) << "\n";
    }
    out << "\n";
    return out.str();
}

std::string ForumApiSection(const std::vector<host::ScriptDeclaration>& registered, const std::string& site) {
    std::ostringstream out;
    out << "[size=12pt][b]Script API[/b][/size]\n\n"
        << registered.size() << " functions, each linked to its entry in [url=" << site
        << "/docs/reference.md#function-reference]the manual's reference[/url].\n";
    std::string group;
    for (const host::ScriptDeclaration& d : registered) {
        if (GroupOf(d.name) != group) {
            // The previous group's list is closed before the next heading; the first group has
            // none to close, and the last one is closed after the loop.
            if (!group.empty()) out << "[/list]\n";
            group = GroupOf(d.name);
            out << "\n[b]" << group << "[/b]\n[list]\n";
        }
        out << "[li][url=" << site << "/docs/reference.md#" << Anchor(d.name) << "][tt]" << d.text << "[/tt][/url][/li]\n";
    }
    if (!group.empty()) out << "[/list]\n";
    return out.str();
}

bool ReplaceBetween(std::string& document, std::string_view begin, std::string_view end, const std::string& body) {
    const size_t b = document.find(begin);
    if (b == std::string::npos) return false;
    const size_t bodyStart = b + begin.size();
    // The search starts behind the begin marker, so an end marker further up is ignored. Nothing
    // has been changed yet when either marker turns out to be absent.
    const size_t e = document.find(end, bodyStart);
    if (e == std::string::npos) return false;
    // Both markers stay in place, so the next run finds them again and replaces this body.
    document.replace(bodyStart, e - bodyStart, body);
    return true;
}

}  // namespace pgfx::docs
