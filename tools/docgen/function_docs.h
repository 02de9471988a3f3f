// The descriptions of the script functions, read from the data file beside
// the registration table (src/plugin/script_docs.txt), and the Markdown made
// from them and from the declarations the plug-in registers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/script_declarations.h"

namespace pgfx::docs {

struct ParameterDoc {
    std::string name;
    std::string unit;
    std::string range;
    std::string byDefault;
    std::string outside;
};

struct FunctionDoc {
    std::string name;
    int line = 0;  // where its entry starts in the data file
    std::string summary;
    std::string text;
    std::vector<ParameterDoc> parameters;
    std::string when;
    std::string returns;
};

// Parses the data file. Entries start with "@function NAME"; within one,
// "@summary", "@text", "@param NAME | unit | range | default | outside",
// "@when" and "@returns" each open a field that runs on over the following
// lines up to the next "@" line. On a malformed file returns false and says
// where in `error`.
bool ParseFunctionDocs(std::string_view text, std::vector<FunctionDoc>& out, std::string* error);

// Checks that every registered function has exactly one entry, that no entry
// names a function the plug-in does not register, and that each entry
// describes the declared parameters, in order, and (for a function with a
// result) what it returns. Appends one line per problem to `problems`.
void CheckFunctionDocs(const std::vector<host::ScriptDeclaration>& registered, const std::vector<FunctionDoc>& docs,
                       std::vector<std::string>& problems);

// The anchor of a function's entry in docs/reference.md.
std::string Anchor(std::string_view name);

// The function reference: a contents table by group, then one entry per
// function in registration order.
std::string ReferenceSection(const std::vector<host::ScriptDeclaration>& registered,
                             const std::vector<FunctionDoc>& docs);

// The forum post's script API summary, in BBCode: the declarations by group,
// each linked to its entry of the manual at `site`.
std::string ForumApiSection(const std::vector<host::ScriptDeclaration>& registered, const std::string& site);

// Replaces what lies between the begin and end marker lines of `document`
// (markers kept). False when a marker is missing.
bool ReplaceBetween(std::string& document, std::string_view begin, std::string_view end, const std::string& body);

}  // namespace pgfx::docs
