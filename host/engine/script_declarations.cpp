/*
 * Turns the text of a script header into ScriptDeclaration records that calls can be checked
 * against. ParseScriptHeader cuts the text into lines and hands those that are not blank to
 * ParseScriptDeclaration, which peels off "import " and ';', splits at '(' and then walks the
 * parameters comma by comma. The parsing works on views into the caller's text and copies into
 * strings what it keeps. Both parsers fill a local result and move it to `out` at the end, so a
 * failure leaves `out` as it was.
 */
#include "engine/script_declarations.h"

#include <cctype>

#include "base/fail.h"

namespace pgfx::host {

namespace {

// Also drops the '\r' of a CR LF line end. The casts matter because isspace is undefined for
// negative char values.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool IsIdentifier(std::string_view text) {
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text.front()))) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Matches case exactly, so "string" is refused while "String" is accepted; on failure `type` keeps
// its old value.
bool TypeFromName(std::string_view name, ScriptType& type) {
    if (name == "void") type = ScriptType::Void;
    else if (name == "int") type = ScriptType::Int;
    else if (name == "float") type = ScriptType::Float;
    else if (name == "bool") type = ScriptType::Bool;
    else if (name == "String") type = ScriptType::String;
    else return false;
    return true;
}

// Splits "<type> <name>" at the last run of blanks.
bool SplitTypeAndName(std::string_view text, std::string_view& type, std::string_view& name) {
    text = Trim(text);
    // The last blank separates the name, so "int  x" gives "int" and "x", and "unsigned int x"
    // gives the type "unsigned int", which TypeFromName then refuses.
    size_t blank = text.find_last_of(" \t");
    if (blank == std::string_view::npos) return false;
    type = Trim(text.substr(0, blank));
    name = text.substr(blank + 1);
    return !type.empty() && !name.empty();
}

}  // namespace

// The spellings must stay the same as those TypeFromName reads; "?" is left for a value outside
// the enum.
const char* ScriptTypeName(ScriptType type) {
    switch (type) {
        case ScriptType::Void: return "void";
        case ScriptType::Int: return "int";
        case ScriptType::Float: return "float";
        case ScriptType::Bool: return "bool";
        case ScriptType::String: return "String";
    }
    return "?";
}

std::string ScriptDeclaration::ParameterList() const {
    std::string list;
    for (const ScriptParameter& p : parameters) {
        if (!list.empty()) list += ", ";
        list += ScriptTypeName(p.type);
        list += ' ';
        list += p.name;
    }
    return list;
}

bool ParseScriptDeclaration(std::string_view line, ScriptDeclaration& out, std::string* error) {
    std::string_view text = Trim(line);
    constexpr std::string_view kImport = "import ";
    // The error texts start with a verb because ParseScriptHeader puts "script header line N" in
    // front of them.
    if (text.substr(0, kImport.size()) != kImport) return Fail(error, "does not start with \"import \"");
    if (text.empty() || text.back() != ';') return Fail(error, "does not end with ';'");
    text.remove_prefix(kImport.size());
    text.remove_suffix(1);
    size_t open = text.find('(');
    // The order matters: "import ;" leaves nothing here, and back() on an empty view is undefined.
    // Once a '(' is found, the trimmed text cannot be empty.
    if (open == std::string_view::npos || Trim(text).back() != ')')
        return Fail(error, "has no parameter list in parentheses");

    ScriptDeclaration declaration;
    declaration.text = std::string(Trim(line));
    std::string_view resultName, name;
    if (!SplitTypeAndName(text.substr(0, open), resultName, name))
        return Fail(error, "needs a result type and a name before '('");
    // Calls read back an integer result, so CallScriptFunction has no conversion for a float or
    // String one.
    if (!TypeFromName(resultName, declaration.result) || declaration.result == ScriptType::String ||
        declaration.result == ScriptType::Float)
        return Fail(error, "has a result type \"" + std::string(resultName) + "\" (void, int or bool expected)");
    if (!IsIdentifier(name)) return Fail(error, "has an invalid function name \"" + std::string(name) + "\"");
    declaration.name = std::string(name);

    // The text ends with ')' and that must lie after the '(' found, so there is a character to
    // remove.
    std::string_view list = Trim(text.substr(open + 1));
    list.remove_suffix(1);  // ')'
    list = Trim(list);
    // With "int a, float b" the first pass takes "int a" and leaves "float b"; the second finds no
    // comma, takes the rest and stops. An empty list skips the loop and gives no parameters.
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        std::string_view typeName, parameterName;
        ScriptParameter parameter;
        if (!SplitTypeAndName(item, typeName, parameterName) || !IsIdentifier(parameterName))
            return Fail(error, "has a parameter \"" + std::string(Trim(item)) + "\" that is not \"<type> <name>\"");
        if (!TypeFromName(typeName, parameter.type) || parameter.type == ScriptType::Void)
            return Fail(error, "has a parameter type \"" + std::string(typeName) +
                                   "\" (int, float, bool or String expected)");
        parameter.name = std::string(parameterName);
        declaration.parameters.push_back(std::move(parameter));
        if (comma == std::string_view::npos) break;
        list = Trim(list.substr(comma + 1));
        // Without this test "int a," would end the loop and pass as one parameter. In "int a,,int
        // b" the empty item fails in SplitTypeAndName instead.
        if (list.empty()) return Fail(error, "has an empty parameter after ','");
    }
    // This limit protects the slot array in CallScriptFunction. Raising it also takes new cases in
    // CallWithSlots and a new number in the message.
    if (declaration.parameters.size() > kMaxScriptArguments)
        return Fail(error, "has more than 9 parameters, more than the engine passes");
    out = std::move(declaration);
    return true;
}

bool ParseScriptHeader(std::string_view header, std::vector<ScriptDeclaration>& out, std::string* error) {
    std::vector<ScriptDeclaration> declarations;
    int number = 0;
    while (!header.empty()) {
        size_t end = header.find('\n');
        std::string_view line = header.substr(0, end);
        // A last line without '\n' empties the view, which ends the loop.
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        // Counted before blank lines are skipped, so that the number reported is the line's place
        // in the header, from 1.
        ++number;
        if (Trim(line).empty()) continue;
        ScriptDeclaration declaration;
        std::string why;
        // One bad line fails the whole header, and a comment line counts as bad, since it does not
        // start with "import ".
        if (!ParseScriptDeclaration(line, declaration, &why))
            return Fail(error, "script header line " + std::to_string(number) + " " + why + ": " +
                                   std::string(Trim(line)));
        declarations.push_back(std::move(declaration));
    }
    out = std::move(declarations);
    return true;
}

}  // namespace pgfx::host
