// A recursive-descent parser of AGS Script: the top level (variables,
// functions, imports, structs, enums), statements and expressions with the
// compiler's precedence. It stops at the first syntax error, as the
// compiler does, and says where and what was expected.
#include <set>
#include <string_view>

#include "ags_check/ags_syntax.h"

namespace pgfx::ags {

// Sorts a type's name into the broad kind that later stages switch on, while keeping the name as
// written, so char and short stay distinguishable from int. A struct, an enum or a misspelt word
// falls into Kind::Other; whether such a type exists is not checked here.
Type TypeOfName(const std::string& name) {
    Type t;
    t.name = name;
    if (name == "int" || name == "short" || name == "char" || name == "long") t.kind = Kind::Int;
    else if (name == "float") t.kind = Kind::Float;
    else if (name == "bool") t.kind = Kind::Bool;
    else if (name == "String" || name == "string") t.kind = Kind::String;
    else if (name == "void") t.kind = Kind::Void;
    else t.kind = Kind::Other;
    return t;
}

// Wording of a type for messages. An integer type appears under its own name, so a result declared
// with the word function reads as "function", and int stands in when the name is empty. An array
// of two dimensions reads the same as one of one.
std::string Describe(const Type& type) {
    std::string base;
    switch (type.kind) {
        case Kind::Unknown: base = "a value of unknown type"; break;
        case Kind::Void: base = "void"; break;
        case Kind::Int: base = type.name.empty() ? "int" : type.name; break;
        case Kind::Float: base = "float"; break;
        case Kind::Bool: base = "bool"; break;
        case Kind::String: base = "String"; break;
        case Kind::Null: base = "null"; break;
        case Kind::Other: base = type.name; break;
    }
    return type.arrayDims > 0 ? "an array of " + base : base;
}

namespace {

// Words that cannot name a variable, function or type. The built-in type names (int, float,
// String, void) are left out on purpose: IsName must accept them, because ParseType reads a type
// through the same test as any other name.
const std::set<std::string, std::less<>> kKeywords = {
    "if",     "else",     "while",       "do",        "for",       "switch",   "case",          "default",
    "return", "break",    "continue",    "new",       "null",      "true",     "false",         "function",
    "import", "export",   "struct",      "enum",      "managed",   "static",   "readonly",      "const",
    "this",   "noloopcheck", "protected", "writeprotected", "attribute", "autoptr", "builtin", "extends",
    "internalstring",
};

// Words that may stand before a type. ParseType and DeclarationAhead both skip them with this
// test, so the lookahead and the real parse agree on where the type begins.
bool IsQualifier(std::string_view word) {
    return word == "static" || word == "readonly" || word == "const" || word == "protected" ||
           word == "writeprotected" || word == "attribute" || word == "noloopcheck";
}

// A syntax error unwinds the parse; the first one is the report.
struct SyntaxError {
    Problem problem;
};

// One pass over the token list with the cursor i_. Each parsing method starts at the cursor,
// leaves it just after what it read, and throws through Fail on a mismatch, so callers need no
// error checks. Finished top-level items collect in s_, whose order list keeps their sequence
// across the separate vectors.
class Parser {
public:
    Parser(const std::vector<Token>& tokens, bool snippet) : t_(tokens), snippet_(snippet) {}

    // Runs once per parser, since the script is moved out at the end. After an error the script
    // still carries the items completed before it, with ok false.
    ParseOutcome Run() {
        ParseOutcome out;
        try {
            while (!AtEnd()) TopLevel();
        } catch (const SyntaxError& e) {
            out.ok = false;
            out.error = e.problem;
        }
        out.script = std::move(s_);
        return out;
    }

private:
    // ---- tokens
    const Token& Peek(size_t ahead = 0) const {
        // Looking past the end gives the last token again, so lookahead needs no bounds checks.
        // This relies on the list ending with an End token; an empty list would make size() - 1
        // wrap around.
        const size_t k = std::min(i_ + ahead, t_.size() - 1);
        return t_[k];
    }
    bool AtEnd() const { return Peek().kind == TokenKind::End; }
    bool Is(std::string_view text, size_t ahead = 0) const {
        const Token& t = Peek(ahead);
        return (t.kind == TokenKind::Punct || t.kind == TokenKind::Identifier) && t.text == text;
    }
    // Lookahead for a usable name: an identifier that is not in kKeywords. For `int x` it is true
    // at both words.
    bool IsName(size_t ahead = 0) const {
        const Token& t = Peek(ahead);
        return t.kind == TokenKind::Identifier && !kKeywords.count(t.text);
    }
    // Stays on the End token once there, so a loop that calls this must test AtEnd itself or it
    // would not finish. The reference points into the caller's token list and remains valid as the
    // cursor moves on.
    const Token& Next() {
        const Token& t = Peek();
        if (!AtEnd()) ++i_;
        return t;
    }
    bool Accept(std::string_view text) {
        if (!Is(text)) return false;
        // No end check is needed: Is cannot match an End token, whose kind is neither Punct nor
        // Identifier.
        ++i_;
        return true;
    }

    static std::string Found(const Token& t) {
        if (t.kind == TokenKind::End) return "the end of the code";
        return "'" + t.text + "'";
    }

    [[noreturn]] void Fail(Position at, std::string message) { throw SyntaxError{{at, std::move(message)}}; }

    const Token& Expect(std::string_view text, const char* what) {
        if (!Is(text)) Fail(Peek().at, "expected " + std::string(what) + ", found " + Found(Peek()));
        return Next();
    }

    // A statement's closing ';': when missing, the place to point at is the
    // end of what came before, not the next line's first word.
    void ExpectSemicolon() {
        if (Accept(";")) return;
        const Position after = i_ > 0 ? t_[i_ - 1].end : Peek().at;
        Fail(after, "a ';' is missing here, at the end of the statement (found " + Found(Peek()) + " next)");
    }

    // Takes the opening token so that the message can name its line and column, which matters when
    // the mismatch shows up far below the bracket that caused it.
    void ExpectClose(std::string_view close, const Token& open) {
        if (Accept(close)) return;
        Fail(Peek().at, "expected '" + std::string(close) + "' to close the '" + open.text + "' of line " +
                            std::to_string(open.at.line) + ", column " + std::to_string(open.at.column) +
                            ", found " + Found(Peek()));
    }

    std::string ExpectName(const char* what) {
        if (!IsName()) Fail(Peek().at, "expected " + std::string(what) + ", found " + Found(Peek()));
        return Next().text;
    }

    // ---- declarations
    // At `[qualifiers] Type [*] [[]] name`: a declaration rather than an expression.
    bool DeclarationAhead() const {
        size_t k = 0;
        while (Peek(k).kind == TokenKind::Identifier && IsQualifier(Peek(k).text)) ++k;
        if (!IsName(k)) return false;
        ++k;
        if (Is("*", k)) ++k;
        if (Is("[", k) && Is("]", k + 1)) k += 2;
        return IsName(k) || (Is("noloopcheck", k));
    }

    // Drops qualifiers and the pointer star without recording them; a Type keeps just its name,
    // kind and array dimensions. The `[]` must be an empty pair here, as a sized bracket belongs
    // to the declarator after the name.
    Type ParseType() {
        while (Peek().kind == TokenKind::Identifier && IsQualifier(Peek().text)) Next();
        Type type = TypeOfName(ExpectName("a type"));
        Accept("*");
        if (Is("[") && Is("]", 1)) {
            Next(), Next();
            ++type.arrayDims;
        }
        return type;
    }

    // Reads `a, b[10], c = 3` after a type. Dimensions written after a name are counted in that
    // declarator, not in decl.type, because the other names share the type: in `int a, b[10]` only
    // b is an array.
    void Declarators(VarDecl& decl, bool allowInit) {
        for (;;) {
            Declarator d;
            d.at = Peek().at;
            d.name = ExpectName("a variable's name");
            while (Is("[")) {
                const Token& open = Next();
                ++d.arrayDims;
                // With several dimensions the size kept is the last one given: `a[2][3]` ends with
                // arrayDims 2 and the expression 3.
                if (!Is("]")) d.arraySize = Expression();
                ExpectClose("]", open);
            }
            // For an import, allowInit is false, so an '=' stays unread and the caller's
            // ExpectSemicolon rejects it.
            if (allowInit && Accept("=")) d.init = Expression();
            decl.names.push_back(std::move(d));
            if (!Accept(",")) break;
        }
    }

    void Parameters(Function& f) {
        const Token& open = Expect("(", "'(' and the function's parameters");
        if (Accept(")")) return;
        for (;;) {
            if (Accept("...")) {
                f.variadic = true;
                // Leaving the loop here makes `...` the last parameter, since only the closing
                // bracket is accepted next.
                break;
            }
            Parameter p;
            p.at = Peek().at;
            // `this Character*` marks an extender function. It sets the function's struct and is
            // not added to params, so argument positions count from the parameter after it.
            if (Accept("this")) {
                f.structName = ExpectName("the type an extender function extends");
                Accept("*");
                if (!Accept(",")) break;
                continue;
            }
            // `(void)` means no parameters. It has to be caught before ParseType, which would take
            // void as the type of an unnamed parameter.
            if (Is("void") && Is(")", 1)) {
                Next();
                break;
            }
            p.type = ParseType();
            if (IsName()) p.name = Next().text;
            if (Accept("=")) {
                p.hasDefault = true;
                // The default is parsed to check its syntax and move past it; its value is
                // discarded and only hasDefault remains.
                Expression();
            }
            f.params.push_back(std::move(p));
            if (!Accept(",")) break;
        }
        ExpectClose(")", open);
    }

    // After the result type: [noloopcheck] [Struct::]name ( ... ) { ... } or ;
    void FunctionRest(Type result, Position at, bool imported) {
        Function f;
        f.result = std::move(result);
        f.at = at;
        f.imported = imported;
        Accept("noloopcheck");
        f.name = ExpectName("the function's name");
        // In `Door::Open` the name read first turns out to be the struct, so it moves to
        // structName and the real name follows.
        if (Accept("::")) {
            f.structName = f.name;
            f.name = ExpectName("the function's name after ::");
        }
        Parameters(f);
        // A prototype ending in ';' is treated like an import: it has no body, and f.body stays
        // null. Code that walks functions has to test the body before using it.
        if (imported || Is(";")) {
            ExpectSemicolon();
            f.imported = true;
        } else {
            if (!Is("{")) Fail(Peek().at, "expected '{' and the function's body, found " + Found(Peek()));
            f.body = Block();
        }
        // The index is the vector's size before the push, which is the place the function is about
        // to take. Swapping these two lines would make each entry point one too far.
        s_.order.push_back({Script::Item::What::Function, s_.functions.size()});
        s_.functions.push_back(std::move(f));
    }

    void Import() {
        const Position at = Next().at;  // import
        while (Peek().kind == TokenKind::Identifier && IsQualifier(Peek().text)) Next();
        if (Accept("function")) {
            Type result = TypeOfName("int");
            // The kind stays Int, but the name tells a `function` result from a declared int; the
            // Lua translation tests for it when it writes a return.
            result.name = "function";
            FunctionRest(std::move(result), at, true);
            return;
        }
        Type type = ParseType();
        Accept("noloopcheck");
        // A '(' or '::' after the name is what separates an imported function from an imported
        // variable, since both begin with a type.
        if (IsName() && (Is("(", 1) || Is("::", 1))) {
            FunctionRest(std::move(type), at, true);
            return;
        }
        VarDecl decl;
        decl.type = std::move(type);
        decl.at = at;
        decl.imported = true;
        Declarators(decl, false);
        ExpectSemicolon();
        s_.order.push_back({Script::Item::What::Var, s_.globals.size()});
        s_.globals.push_back(std::move(decl));
    }

    void Enum() {
        Next();  // enum
        const std::string name = ExpectName("the enum's name");
        s_.typeNames.push_back(name);
        const Token& open = Expect("{", "'{' and the enum's values");
        while (!Is("}")) {
            Script::EnumValue v;
            v.at = Peek().at;
            v.name = ExpectName("an enum value's name");
            v.type = name;
            // A value's expression is checked for syntax and dropped, so enumValues holds names
            // and their enum but no numbers.
            if (Accept("=")) Expression();
            s_.enumValues.push_back(std::move(v));
            // After a comma the loop tests for '}' again, which lets `{ eA, eB, }` end with a
            // comma.
            if (!Accept(",")) break;
        }
        ExpectClose("}", open);
        ExpectSemicolon();
    }

    void Struct() {
        while (Is("managed") || Is("builtin") || Is("autoptr") || Is("internalstring")) Next();
        Next();  // struct
        // The name is recorded before the body is looked at, so a forward declaration also makes
        // the type known. A struct declared forward and then defined appears in typeNames twice.
        s_.typeNames.push_back(ExpectName("the struct's name"));
        if (Accept("extends")) ExpectName("the struct it extends");
        if (Accept(";")) return;  // a forward declaration
        const Token& open = Expect("{", "'{' and the struct's members");
        // Members are not checked; only their brackets must match.
        int depth = 1;
        while (depth > 0) {
            // At the end of the code ExpectClose cannot succeed, so this throws and points back at
            // the opening brace. Without it the loop would spin, as Next does not move beyond End.
            if (AtEnd()) ExpectClose("}", open);
            if (Is("{")) ++depth;
            if (Is("}")) --depth;
            Next();
        }
        ExpectSemicolon();
    }

    // Reads one item and picks the branch by its first words. The keyword branches come before
    // DeclarationAhead, which does not recognise `function`, `import` or `struct` as the start of
    // a type.
    void TopLevel() {
        if (Accept(";")) return;
        if (Is("import")) return Import();
        if (Is("export")) {
            while (!AtEnd() && !Is(";")) Next();
            ExpectSemicolon();
            return;
        }
        if (Is("enum")) return Enum();
        if (Is("struct") || Is("managed") || Is("builtin") || Is("autoptr")) return Struct();
        if (Is("function")) {
            const Position at = Next().at;
            Type result = TypeOfName("int");
            result.name = "function";
            FunctionRest(std::move(result), at, false);
            return;
        }
        if (DeclarationAhead()) {
            const Position at = Peek().at;
            Type type = ParseType();
            Accept("noloopcheck");
            if (IsName() && (Is("(", 1) || Is("::", 1))) {
                FunctionRest(std::move(type), at, false);
                return;
            }
            VarDecl decl;
            decl.type = std::move(type);
            decl.at = at;
            Declarators(decl, true);
            ExpectSemicolon();
            s_.order.push_back({Script::Item::What::Var, s_.globals.size()});
            s_.globals.push_back(std::move(decl));
            return;
        }
        if (snippet_) {
            // Consecutive loose statements share one order entry, holding the index of the first
            // of them. For `x = 1; y = 2; int b; z = 3;` the order is Snippet 0, Var 0, Snippet 2.
            // A declaration between statements is stored as a global, because DeclarationAhead is
            // tried first.
            if (s_.snippet.empty() || s_.order.empty() || s_.order.back().what != Script::Item::What::Snippet)
                s_.order.push_back({Script::Item::What::Snippet, s_.snippet.size()});
            s_.snippet.push_back(Statement());
            return;
        }
        Fail(Peek().at, "expected a variable, a function or an import here, found " + Found(Peek()) +
                            " (statements belong inside a function)");
    }

    // ---- statements
    std::unique_ptr<Stmt> Make(Stmt::What what, Position at) {
        auto s = std::make_unique<Stmt>();
        s->what = what;
        s->at = at;
        return s;
    }

    // Expects the cursor on '{', which it consumes unchecked; callers test for it first.
    std::unique_ptr<Stmt> Block() {
        const Token& open = Next();  // {
        auto block = Make(Stmt::What::Block, open.at);
        while (!Is("}")) {
            if (AtEnd()) ExpectClose("}", open);
            block->body.push_back(Statement());
        }
        Next();
        return block;
    }

    std::unique_ptr<Expr> Condition(const char* statement) {
        // The temporary string lives until the end of this full expression, so the pointer passed
        // to Expect is good for the whole call.
        const Token& open = Expect("(", (std::string("'(' after ") + statement).c_str());
        auto e = Expression();
        ExpectClose(")", open);
        return e;
    }

    // With semicolon false the ';' is left unread for the for loop, which consumes it as its own
    // separator.
    std::unique_ptr<Stmt> VarStatement(bool semicolon) {
        auto s = Make(Stmt::What::Var, Peek().at);
        s->var.at = Peek().at;
        s->var.type = ParseType();
        Declarators(s->var, true);
        if (semicolon) ExpectSemicolon();
        return s;
    }

    std::unique_ptr<Stmt> SimpleStatement() {
        auto s = Make(Stmt::What::Expression, Peek().at);
        s->expr = AssignmentOrExpression();
        return s;
    }

    std::unique_ptr<Stmt> Statement() {
        const Position at = Peek().at;
        if (Is("{")) return Block();
        if (Accept(";")) return Make(Stmt::What::Empty, at);
        if (Accept("if")) {
            auto s = Make(Stmt::What::If, at);
            s->expr = Condition("if");
            s->body.push_back(Statement());
            // The innermost if still being read takes the else, so in `if (a) if (b) x(); else
            // y();` the else belongs to `if (b)`.
            if (Accept("else")) s->body.push_back(Statement());
            return s;
        }
        if (Accept("while")) {
            auto s = Make(Stmt::What::While, at);
            s->expr = Condition("while");
            s->body.push_back(Statement());
            return s;
        }
        if (Accept("do")) {
            auto s = Make(Stmt::What::DoWhile, at);
            s->body.push_back(Statement());
            Expect("while", "'while' after the do loop's body");
            s->expr = Condition("while");
            ExpectSemicolon();
            return s;
        }
        if (Accept("for")) {
            auto s = Make(Stmt::What::For, at);
            const Token& open = Expect("(", "'(' after for");
            // An absent start still adds an Empty statement, so body[0] is the start and body[1]
            // the loop body in every for; the Lua translation depends on those positions. A
            // missing condition or step leaves expr or step unset.
            if (Is(";")) s->body.push_back(Make(Stmt::What::Empty, Peek().at));
            else s->body.push_back(DeclarationAhead() ? VarStatement(false) : SimpleStatement());
            Expect(";", "';' after the for loop's start");
            if (!Is(";")) s->expr = Expression();
            Expect(";", "';' after the for loop's condition");
            if (!Is(")")) s->step = AssignmentOrExpression();
            ExpectClose(")", open);
            s->body.push_back(Statement());
            return s;
        }
        if (Accept("switch")) {
            auto s = Make(Stmt::What::Switch, at);
            s->expr = Condition("switch");
            const Token& open = Expect("{", "'{' after switch (...)");
            while (!Is("}")) {
                if (AtEnd()) ExpectClose("}", open);
                if (Is("case") || Is("default")) {
                    Stmt::Case c;
                    c.at = Peek().at;
                    // A default label has no value, and a null value is how later code recognises
                    // it.
                    if (Next().text == "case") c.value = Expression();
                    Expect(":", "':' after the case");
                    // Adjacent labels become separate cases: `case 1: case 2: f();` gives an empty
                    // body for 1 and the call for 2. Fall-through is left to whoever walks the
                    // cases.
                    s->cases.push_back(std::move(c));
                    continue;
                }
                if (s->cases.empty()) Fail(Peek().at, "expected 'case' or 'default', found " + Found(Peek()));
                s->cases.back().body.push_back(Statement());
            }
            Next();
            return s;
        }
        if (Accept("return")) {
            auto s = Make(Stmt::What::Return, at);
            if (!Is(";")) s->expr = Expression();
            ExpectSemicolon();
            return s;
        }
        if (Accept("break")) {
            ExpectSemicolon();
            return Make(Stmt::What::Break, at);
        }
        if (Accept("continue")) {
            ExpectSemicolon();
            return Make(Stmt::What::Continue, at);
        }
        if (Is("else")) Fail(at, "this 'else' has no 'if' before it");
        // Has to precede the expression branch, where `int x` would be read as the name int and
        // then fail at x.
        if (DeclarationAhead()) return VarStatement(true);
        auto s = SimpleStatement();
        ExpectSemicolon();
        return s;
    }

    // ---- expressions
    std::unique_ptr<Expr> Node(Expr::Op op, size_t first, std::string text = {}) {
        auto e = std::make_unique<Expr>();
        e->op = op;
        e->first = first;
        e->at = e->opAt = t_[first].at;
        e->text = std::move(text);
        return e;
    }
    std::unique_ptr<Expr> Done(std::unique_ptr<Expr> e) {
        // One past the node's last token, so first and last form a half-open range. Calling this
        // before all children are read would cut the range short.
        e->last = i_;
        return e;
    }

    // Assignment is handled here and not in Expression, so it can stand as a statement or a for
    // loop's start or step, but not inside a condition or an argument. The right side is a plain
    // Expression, which means `a = b = c` stops at the second '='.
    std::unique_ptr<Expr> AssignmentOrExpression() {
        auto left = Expression();
        static const char* kAssign[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
        for (const char* op : kAssign) {
            if (!Is(op)) continue;
            const Token& t = Next();
            // left->first has to be read before left is moved into kids below.
            auto e = Node(Expr::Op::Assign, left->first, op);
            e->opAt = t.at;
            e->kids.push_back(std::move(left));
            e->kids.push_back(Expression());
            return Done(std::move(e));
        }
        return left;
    }

    std::unique_ptr<Expr> Expression() { return Ternary(); }

    std::unique_ptr<Expr> Ternary() {
        auto condition = Binary(0);
        if (!Is("?")) return condition;
        const Token& q = Next();
        auto e = Node(Expr::Op::Ternary, condition->first, "?");
        e->opAt = q.at;
        e->kids.push_back(std::move(condition));
        e->kids.push_back(Ternary());
        Expect(":", "':' of the ?: expression");
        // Recursing for the last branch groups to the right: `a ? b : c ? d : e` is `a ? b : (c ?
        // d : e)`.
        e->kids.push_back(Ternary());
        return Done(std::move(e));
    }

    // The level is the row's index, from 0 for the loosest to 9 for the tightest, and -1 for
    // anything that is not a binary operator. Equality sits above '&', so `a & b == c` groups as
    // `a & (b == c)`.
    static int Precedence(const Token& t) {
        if (t.kind != TokenKind::Punct) return -1;
        static const std::vector<std::vector<std::string_view>> kLevels = {
            {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<", ">", "<=", ">="}, {"<<", ">>"},
            {"+", "-"}, {"*", "/", "%"},
        };
        for (size_t level = 0; level < kLevels.size(); ++level)
            for (std::string_view op : kLevels[level])
                if (t.text == op) return static_cast<int>(level);
        return -1;
    }

    // Precedence climbing: takes operators of minLevel or tighter and leaves looser ones to the
    // caller. A token that is no operator has level -1, below any minLevel used, which ends the
    // loop.
    std::unique_ptr<Expr> Binary(int minLevel) {
        auto left = Unary();
        for (;;) {
            const int level = Precedence(Peek());
            if (level < minLevel) return left;
            const Token& op = Next();
            auto e = Node(Expr::Op::Binary, left->first, op.text);
            e->opAt = op.at;
            e->kids.push_back(std::move(left));
            // Asking for one level tighter makes equal operators group to the left. In `1 - 2 - 3`
            // the right side is read at level 9, stops at the second '-' (level 8), and the loop
            // builds `(1 - 2) - 3`; in `1 + 2 * 3` the '*' is level 9 and stays on the right.
            e->kids.push_back(Binary(level + 1));
            left = Done(std::move(e));
        }
    }

    std::unique_ptr<Expr> Unary() {
        const size_t first = i_;
        if (Is("!") || Is("-") || Is("~") || Is("+") || Is("++") || Is("--")) {
            auto e = Node(Expr::Op::Unary, first, Next().text);
            // Recursion allows stacked prefixes such as `!-x`. The operand includes its postfix
            // parts, so `-a.b` negates the member.
            e->kids.push_back(Unary());
            return Done(std::move(e));
        }
        if (Accept("new")) {
            auto e = Node(Expr::Op::New, first, ExpectName("a type after new"));
            Accept("*");
            // A New node has a child only for an array, namely its size; no children means a new
            // struct.
            if (Is("[")) {
                const Token& open = Next();
                e->kids.push_back(Expression());
                ExpectClose("]", open);
            }
            return Done(std::move(e));
        }
        return Postfix(Primary());
    }

    // Wraps e in one more node for each suffix, so the last suffix ends up outermost: `a.b[1]` is
    // an Index whose first child is the Member of a.
    std::unique_ptr<Expr> Postfix(std::unique_ptr<Expr> e) {
        for (;;) {
            if (Is("(")) {
                const Token& open = Next();
                auto call = Node(Expr::Op::Call, e->first);
                call->opAt = open.at;
                // The callee is kids[0] and the arguments follow from kids[1], so argument n sits
                // at n + 1.
                call->kids.push_back(std::move(e));
                if (!Is(")")) {
                    for (;;) {
                        call->kids.push_back(Expression());
                        if (!Accept(",")) break;
                    }
                }
                ExpectClose(")", open);
                e = Done(std::move(call));
            } else if (Is(".")) {
                const Token& dot = Next();
                auto member = Node(Expr::Op::Member, e->first);
                member->opAt = dot.at;
                // Tests for any identifier and not IsName, so a member may share its name with a
                // keyword.
                if (Peek().kind != TokenKind::Identifier)
                    Fail(Peek().at, "expected a member's name after '.', found " + Found(Peek()));
                member->text = Next().text;
                member->kids.push_back(std::move(e));
                e = Done(std::move(member));
            } else if (Is("[")) {
                const Token& open = Next();
                auto index = Node(Expr::Op::Index, e->first);
                index->opAt = open.at;
                index->kids.push_back(std::move(e));
                index->kids.push_back(Expression());
                ExpectClose("]", open);
                e = Done(std::move(index));
            } else if (Is("++") || Is("--")) {
                const Token& op = Next();
                auto post = Node(Expr::Op::Postfix, e->first, op.text);
                post->opAt = op.at;
                post->kids.push_back(std::move(e));
                e = Done(std::move(post));
            } else {
                return e;
            }
        }
    }

    std::unique_ptr<Expr> Primary() {
        const size_t first = i_;
        const Token& t = Peek();
        Expr::Op op = Expr::Op::Name;
        switch (t.kind) {
            case TokenKind::Int: op = Expr::Op::IntLit; break;
            case TokenKind::Float: op = Expr::Op::FloatLit; break;
            case TokenKind::String: op = Expr::Op::StringLit; break;
            case TokenKind::Char: op = Expr::Op::CharLit; break;
            default:
                // Brackets produce no node of their own; the tree's shape already holds the
                // grouping, and just the token range is widened.
                if (Is("(")) {
                    const Token& open = Next();
                    auto e = Expression();
                    ExpectClose(")", open);
                    // The brackets belong to the expression's text.
                    e->first = first;
                    e->last = i_;
                    return e;
                }
                if (Is("true") || Is("false")) op = Expr::Op::BoolLit;
                else if (Is("null")) op = Expr::Op::Null;
                else if (!Is("this") && !IsName()) Fail(t.at, "expected a value here, found " + Found(t));
        }
        auto e = Node(op, first, Next().text);
        // Points into the caller's token list, and later stages read a literal's decoded value
        // through it.
        e->token = &t;
        return Done(std::move(e));
    }

    const std::vector<Token>& t_;
    size_t i_ = 0;
    bool snippet_;
    Script s_;
};

}  // namespace

// The tokens must end with an End token, and the vector must outlive the returned script
// unchanged, because expression nodes keep pointers into it. With snippet true, statements are
// also accepted outside functions.
ParseOutcome Parse(const std::vector<Token>& tokens, bool snippet) { return Parser(tokens, snippet).Run(); }

}  // namespace pgfx::ags
