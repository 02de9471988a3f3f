// The syntax tree of an AGS Script file (or of a snippet of one): what the
// parser builds and the type checker and the Lua translation walk.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ags_check/ags_lexer.h"

namespace pgfx::ags {

// The kinds of value AGS Script's rules tell apart. Int stands for every
// integer type (int, short, char, long, enums); bool mixes with them freely,
// as the compiler allows, but is kept apart for the plug-in's bool
// parameters. Other is any struct or pointer type, Unknown what the checker
// cannot know (the game's own objects, engine members it has no table for).
enum class Kind { Unknown, Void, Int, Float, Bool, String, Other, Null };

struct Type {
    Kind kind = Kind::Unknown;
    std::string name;    // as written: "int", "Character", "EventType"
    int arrayDims = 0;   // declared with [N] or []
    bool operator==(const Type& other) const = default;
};

Type TypeOfName(const std::string& name);  // "int" -> Int, "float" -> Float, ...
std::string Describe(const Type& type);    // "int", "float", "an array of int", ...

struct Expr {
    enum class Op { IntLit, FloatLit, StringLit, CharLit, BoolLit, Null, Name, Call, Member, Index, Unary, Postfix,
                    Binary, Assign, Ternary, New };
    Op op = Op::Name;
    Position at;        // the expression's first token
    Position opAt;      // its operator (binary, assignment), or `at`
    std::string text;   // a literal as written, a name, an operator, a member's name, new's type
    const Token* token = nullptr;  // the literal's token
    std::vector<std::unique_ptr<Expr>> kids;  // Call: callee then arguments; Member: object; Index: object,
                                              // index; Unary, Postfix: operand; Binary, Assign: left, right;
                                              // Ternary: condition, then, else; New: the array size, if any
    size_t first = 0, last = 0;  // its tokens: [first, last)
    Type type;          // filled in by the checker
    std::vector<Type> wanted;  // a call's parameter types, when the checker knows the function
};

struct Declarator {
    std::string name;
    Position at;
    int arrayDims = 0;
    std::unique_ptr<Expr> arraySize;  // int a[6]: the 6
    std::unique_ptr<Expr> init;
};

struct VarDecl {
    Type type;
    Position at;
    bool imported = false;  // import int x; (a global script's, for the rooms)
    std::vector<Declarator> names;
};

struct Stmt {
    enum class What { Block, Var, Expression, If, While, DoWhile, For, Switch, Return, Break, Continue, Empty };
    What what = What::Empty;
    Position at;
    std::vector<std::unique_ptr<Stmt>> body;  // Block: its statements; If: then, else; While, DoWhile: the body;
                                              // For: init (may be Empty), then the body
    std::unique_ptr<Expr> expr;               // condition, returned value, expression statement
    std::unique_ptr<Expr> step;               // for's third part
    VarDecl var;
    struct Case {
        std::unique_ptr<Expr> value;  // null for default
        Position at;
        std::vector<std::unique_ptr<Stmt>> body;
    };
    std::vector<Case> cases;
};

struct Parameter {
    Type type;
    std::string name;
    Position at;
    bool hasDefault = false;
};

struct Function {
    Type result;
    std::string name;
    std::string structName;  // Struct::Method, or an extender's `this Struct*`
    Position at;
    std::vector<Parameter> params;
    bool variadic = false;
    bool imported = false;
    std::unique_ptr<Stmt> body;  // null for an import
};

struct Script {
    struct Item {
        enum class What { Var, Function, Snippet } what;
        size_t index;
    };
    std::vector<Item> order;  // the top level, in source order
    std::vector<VarDecl> globals;
    std::vector<Function> functions;
    std::vector<std::unique_ptr<Stmt>> snippet;  // statements outside any function (Markdown snippets)
    std::vector<std::string> typeNames;          // structs and enums the script declares
    struct EnumValue {
        std::string name, type;
        Position at;
    };
    std::vector<EnumValue> enumValues;
};

struct ParseOutcome {
    Script script;
    bool ok = true;
    Problem error;  // the first syntax error, when !ok
};

// Parses the tokens of one file. With `snippet`, statements may stand
// outside functions, as they do in the manual's short examples.
ParseOutcome Parse(const std::vector<Token>& tokens, bool snippet);

}  // namespace pgfx::ags
