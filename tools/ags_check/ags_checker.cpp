/*
 * Type-checks AGS Script and reports what breaks its rules on names, conversions and argument
 * counts, with a position for each finding. ReadUnit lexes and parses a text into a Unit;
 * Checker::Check then walks that tree with an Impl made for the one unit, which works out
 * expression types from the bottom up and compares them with the declared ones. Share adds a
 * unit's functions, imported variables, enum values and type names to tables that outlast a single
 * check, so it has to be called before checking the units that use them. Where a type cannot be
 * told, the conversion checks mostly stay silent rather than guess.
 */
#include "ags_check/ags_checker.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace pgfx::ags {

// The code is kept in the unit because Impl::Text later cuts pieces out of it by token offsets;
// changing it after this would make those offsets wrong.
Unit ReadUnit(std::string code, bool snippet) {
    Unit u;
    u.code = std::move(code);
    u.lexed = Lex(u.code);
    u.parsed = Parse(u.lexed.tokens, snippet);
    return u;
}

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 can be as plain char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// True only for a real difference in case: "Abc" and "abc" match, while "abc" and "abc" do not.
bool SameLetters(std::string_view a, std::string_view b) { return a != b && Lower(a) == Lower(b); }

// Arrays are left out here and in the tests below: an int[] is not a number, though one element of
// it is.
bool IsNumber(const Type& t) {
    return t.arrayDims == 0 && (t.kind == Kind::Int || t.kind == Kind::Bool || t.kind == Kind::Float);
}
// Int and bool count as one group, so mixing them is not reported; the conversion rules turn on
// float against this group.
bool IsIntLike(const Type& t) { return t.arrayDims == 0 && (t.kind == Kind::Int || t.kind == Kind::Bool); }
bool IsFloat(const Type& t) { return t.arrayDims == 0 && t.kind == Kind::Float; }
bool IsString(const Type& t) { return t.arrayDims == 0 && t.kind == Kind::String; }

Type Simple(Kind kind, const char* name) {
    Type t;
    t.kind = kind;
    t.name = name;
    return t;
}

// Plug-in objects that need the device, which arrives with the first frame.
const std::set<std::string, std::less<>> kNeedTheDevice = {
    "VELT_TEXTURE_Load", "VELT_PARTICLE_EMITTER_Create", "VELT_PARTICLE_EMITTER_Clone", "VELT_SPRITE_Create"};

}  // namespace

Checker::Checker(std::map<std::string, Signature> plugin) : plugin_(std::move(plugin)) {}

// A unit that did not parse adds nothing. emplace keeps the first entry, so when two units declare
// the same name, the one shared first decides its type.
void Checker::Share(const Unit& unit) {
    if (!unit.parsed.ok) return;
    const Script& s = unit.parsed.script;
    for (const Function& f : s.functions)
        if (f.structName.empty()) shared_.emplace(f.name, SignatureOf(f));
    for (const VarDecl& d : s.globals)
        for (const Declarator& n : d.names) {
            // A global that is not imported belongs to its own script and must not become visible
            // in others.
            if (!d.imported) continue;
            Type t = d.type;
            // Dimensions can stand at the type or at the name; their sum is the type of the
            // variable, so a plain int with one dimension at the name becomes a one-dimensional
            // int array.
            t.arrayDims += n.arrayDims;
            sharedVariables_.emplace(n.name, t);
        }
    for (const Script::EnumValue& v : s.enumValues) sharedVariables_.emplace(v.name, Simple(Kind::Int, "int"));
    for (const std::string& t : s.typeNames) types_.push_back(t);
}

// The state for checking one unit. The walk also writes into the unit: expressions get their
// computed type, and calls with a known signature get the list of parameter types they want.
struct Checker::Impl {
    const Checker& checker;
    Unit& unit;
    std::vector<Finding> out;
    // The front map holds the unit's globals and the back one the innermost block. Entering a
    // block pushes a map and leaving it pops it, so the two must stay paired.
    std::vector<std::map<std::string, Type>> scopes;
    // Filled by Run before the bodies are walked, so a call can be checked even when the function
    // is defined further down.
    std::map<std::string, Signature> ownFunctions;
    // The function whose body is being walked. It is null for globals and loose statements, where
    // neither the return check nor the game_start rule applies.
    const Function* current = nullptr;

    const EngineApi& engine = Engine();

    void Report(Position at, std::string message) { out.push_back({at, std::move(message)}); }

    std::string Text(const Expr& e) const {
        const auto& tokens = unit.lexed.tokens;
        // `last` is one past the final token: first 0 and last 3 cover tokens 0 to 2. An empty or
        // impossible range falls back to the expression's own text.
        if (e.last <= e.first || e.last > tokens.size()) return e.text;
        const size_t begin = tokens[e.first].offset, end = tokens[e.last - 1].endOffset;
        return unit.code.substr(begin, end - begin);
    }

    // ---- names
    const Signature* FunctionNamed(const std::string& name) const {
        // The first table with the name wins, so a plug-in function is checked by the plug-in's
        // declaration even if the script or the engine table has one of the same name.
        for (const auto* table : {&checker.plugin_, &ownFunctions, &checker.shared_, &engine.functions}) {
            auto found = table->find(name);
            if (found != table->end()) return &found->second;
        }
        return nullptr;
    }

    const Type* VariableNamed(const std::string& name) const {
        // Searched from the innermost scope outwards, so a local hides a global of the same name.
        // The pointer refers into a scope's map and must not be kept after that scope is popped.
        for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
            auto found = scope->find(name);
            if (found != scope->end()) return &found->second;
        }
        for (const auto* table : {&checker.sharedVariables_, &engine.globals}) {
            auto found = table->find(name);
            if (found != table->end()) return &found->second;
        }
        return nullptr;
    }

    bool KnownName(const std::string& name) const {
        if (VariableNamed(name) || FunctionNamed(name)) return true;
        for (const auto& [define, value] : unit.lexed.defines)
            if (define == name) return true;
        for (const std::string& t : checker.types_)
            if (t == name) return true;
        return false;
    }

    // A declared name that differs from `name` only in letter case.
    std::string OtherCase(const std::string& name) const {
        // Generic because the tables hold different value types; only their keys are compared.
        auto look = [&](const auto& table) -> std::string {
            for (const auto& entry : table)
                if (SameLetters(entry.first, name)) return entry.first;
            return {};
        };
        for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope)
            if (std::string s = look(*scope); !s.empty()) return s;
        for (const auto* table : {&checker.plugin_, &ownFunctions, &checker.shared_, &engine.functions})
            if (std::string s = look(*table); !s.empty()) return s;
        for (const auto* table : {&checker.sharedVariables_, &engine.globals})
            if (std::string s = look(*table); !s.empty()) return s;
        return {};
    }

    // A name that is declared nowhere: wrong letter case, or a plug-in
    // function that does not exist. Anything else is the game's own.
    void UnknownName(const Expr& e, bool called) {
        if (std::string other = OtherCase(e.text); !other.empty()) {
            Report(e.at, e.text + " is not declared: AGS Script tells upper and lower case apart, and the " +
                             (called ? "function" : "name") + " is spelled " + other);
            // Returning here keeps a misspelled plug-in function from being reported a second time
            // by the prefix test below.
            return;
        }
        if (Lower(e.text).rfind("velt_", 0) == 0)
            Report(e.at, e.text + " is not a function the plug-in registers");
    }

    // ---- conversions
    static bool IsWholeLiteral(const Expr& e) {
        if (e.op == Expr::Op::IntLit) return true;
        // Signs may be nested, so 5, -5 and +5 all count.
        return e.op == Expr::Op::Unary && (e.text == "-" || e.text == "+") && IsWholeLiteral(*e.kids[0]);
    }
    static bool IsFloatLiteral(const Expr& e) {
        if (e.op == Expr::Op::FloatLit) return true;
        return e.op == Expr::Op::Unary && (e.text == "-" || e.text == "+") && IsFloatLiteral(*e.kids[0]);
    }
    // True for 1 + 2 * 3 and false as soon as a name or a call appears. It tells whether a
    // conversion can be mended by editing the numbers alone.
    static bool OnlyLiterals(const Expr& e) {
        if (e.op == Expr::Op::IntLit || e.op == Expr::Op::FloatLit) return true;
        if (e.op != Expr::Op::Unary && e.op != Expr::Op::Binary) return false;
        for (const auto& k : e.kids)
            if (!OnlyLiterals(*k)) return false;
        return true;
    }

    // Why `value` (of type `is`) cannot go where `wants` is declared, or
    // empty. `what` names the place: "argument 2 (Angle) is declared float".
    // `pluginBool`: the place is a plug-in's bool parameter, where agsfx's
    // scenes take only true or false, though AGS Script takes 0 and 1.
    std::string Mismatch(const Expr& value, const Type& is, const Type& wants, bool pluginBool = false) const {
        const std::string text = Text(value);
        // Comes before the test for unknown types: a void call gives no value whatever the place
        // wants.
        if (is.kind == Kind::Void && is.arrayDims == 0)
            return ", but " + text + " gives no value (it is declared void)";
        // Types of the Other kind, such as engine objects, are let through along with unknown
        // ones, so only plain types are judged below.
        if (wants.kind == Kind::Unknown || wants.kind == Kind::Other || is.kind == Kind::Unknown ||
            is.kind == Kind::Other)
            return {};
        if (is.kind == Kind::Null) return IsNumber(wants) ? ", but null is not a number" : std::string();
        // An array given where one element is wanted is reported; a single value where an array is
        // wanted passes without a message.
        if (is.arrayDims != wants.arrayDims)
            return is.arrayDims > 0 ? ", but " + text + " is " + Describe(is) + "; pass one element (" + text + "[i])"
                                    : std::string();
        // The advice follows the form of the value: -5 becomes -5.0, 1 + 2 gets a hint to edit its
        // numbers, since adding .0 to the whole text would be wrong there, and a variable n
        // becomes IntToFloat(n).
        if (IsFloat(wants) && IsIntLike(is)) {
            if (IsWholeLiteral(value))
                return ", but " + text + " is a whole number; write it with a decimal point (" + text + ".0)";
            if (OnlyLiterals(value)) return ", but " + text + " is a whole number; write its numbers with a decimal point";
            return ", but " + text + " is " + (is.kind == Kind::Bool ? "a bool" : "an int") +
                   ", and AGS Script does not turn an int into a float by itself: write IntToFloat(" + text + ")";
        }
        if (IsIntLike(wants) && IsFloat(is)) {
            if (IsFloatLiteral(value) || OnlyLiterals(value))
                return ", but " + text + " is a float; write a whole number";
            return ", but " + text + " is a float, and AGS Script does not turn a float into an int by itself: "
                                     "write FloatToInt(" + text + ", eRoundNearest)";
        }
        if (IsString(wants) && IsNumber(is)) return ", but " + text + " is a number";
        if (IsNumber(wants) && IsString(is)) return ", but " + text + " is a String";
        // Reached only when int and bool already agree, so it adds a stricter rule for plug-in
        // calls. It fires for the literals 0 and 1 alone, for which a matching false or true can
        // be named.
        if (pluginBool && wants.kind == Kind::Bool && IsWholeLiteral(value) && (text == "0" || text == "1"))
            return ", but " + text + " is an int: write " + (text == "1" ? "true" : "false") +
                   " (AGS Script takes " + text + " for a bool, but agsfx's scenes and the declaration want true or "
                                                  "false)";
        return {};
    }

    // ---- expressions
    Type TypeOf(Expr& e) {
        // The type is stored as well as returned, because AssignType reads the target's type back
        // from the node after BinaryType has run.
        e.type = Compute(e);
        return e.type;
    }

    Type Compute(Expr& e) {
        switch (e.op) {
            case Expr::Op::IntLit:
            case Expr::Op::CharLit: return Simple(Kind::Int, "int");
            case Expr::Op::FloatLit: return Simple(Kind::Float, "float");
            case Expr::Op::StringLit: return Simple(Kind::String, "String");
            case Expr::Op::BoolLit: return Simple(Kind::Bool, "bool");
            case Expr::Op::Null: return Simple(Kind::Null, "null");
            case Expr::Op::Name: return NameType(e, false);
            case Expr::Op::Call: return CallType(e);
            case Expr::Op::Member: return MemberType(e, false);
            case Expr::Op::Index: {
                Type object = TypeOf(*e.kids[0]);
                Type index = TypeOf(*e.kids[1]);
                if (IsFloat(index)) Report(e.kids[1]->at, "an array index must be an int, but " + Text(*e.kids[1]) +
                                                               " is a float");
                // Without a known dimension there is nothing to take off, and the result stays
                // open. Otherwise one is removed from a local copy, so a[0] of a one-dimensional
                // int array is an int and the variable keeps its type.
                if (object.arrayDims == 0) return Type{};
                --object.arrayDims;
                return object;
            }
            case Expr::Op::Unary: {
                Type operand = TypeOf(*e.kids[0]);
                if (e.text == "!") return Simple(Kind::Bool, "bool");
                if (e.text == "~" && IsFloat(operand)) {
                    Report(e.at, "'~' works on ints only, but " + Text(*e.kids[0]) + " is a float");
                    return Type{};
                }
                return operand;
            }
            case Expr::Op::Postfix: return TypeOf(*e.kids[0]);
            case Expr::Op::Binary: return BinaryType(e, e.text);
            case Expr::Op::Assign: return AssignType(e);
            case Expr::Op::Ternary: {
                // The condition is typed only for the findings inside it; its own type is not
                // tested.
                TypeOf(*e.kids[0]);
                Type a = TypeOf(*e.kids[1]);
                Type b = TypeOf(*e.kids[2]);
                if (IsNumber(a) && IsNumber(b) && IsFloat(a) != IsFloat(b)) {
                    Report(e.opAt, "the two sides of ?: must be of one type, but " + Text(*e.kids[1]) + " is " +
                                       Describe(a) + " and " + Text(*e.kids[2]) + " " + Describe(b));
                    return Type{};
                }
                return a;
            }
            case Expr::Op::New: {
                Type t = TypeOfName(e.text);
                // With an operand this is an array creation: new float[n] types n for its findings
                // and gives a one-dimensional float array.
                if (!e.kids.empty()) {
                    TypeOf(*e.kids[0]);
                    t.arrayDims = 1;
                }
                return t;
            }
        }
        return Type{};
    }

    Type NameType(const Expr& e, bool called) {
        if (const Type* t = VariableNamed(e.text)) return *t;
        // A bare function name is known but has no value type; calls take their type from the
        // signature in CallType instead.
        if (FunctionNamed(e.text)) return Type{};
        for (const auto& [name, value] : unit.lexed.defines) {
            if (name != e.text) continue;
            Lexed v = Lex(value);
            // The two tokens are a lone literal and the closing token. A define of 10 is thus an
            // int and one of 1.5 a float, while -1 has a token more and gets no type.
            if (v.tokens.size() == 2 && v.tokens[0].kind == TokenKind::Int) return Simple(Kind::Int, "int");
            if (v.tokens.size() == 2 && v.tokens[0].kind == TokenKind::Float) return Simple(Kind::Float, "float");
            return Type{};
        }
        // `this` is not in the tables, so it is exempted here to keep it from being reported as
        // unknown.
        if (e.text != "this" && !KnownName(e.text)) UnknownName(e, called);
        return Type{};
    }

    // The engine object a member belongs to: "Maths" for Maths.Pi, "Character" for player.x.
    std::string OwnerOf(Expr& object) {
        // Typing the object also reports mistakes inside it. Arrays and plain types give an empty
        // owner, which makes the callers skip the member lookup.
        Type t = TypeOf(object);
        return t.kind == Kind::Other && t.arrayDims == 0 ? t.name : std::string();
    }

    Type MemberType(Expr& e, bool called) {
        const std::string owner = OwnerOf(*e.kids[0]);
        if (owner.empty()) return Type{};
        // The engine tables are keyed by type and member, so player.x is looked up as
        // "Character.x".
        const std::string key = owner + "." + e.text;
        if (auto a = engine.attributes.find(key); a != engine.attributes.end()) return a->second;
        if (engine.methods.count(key)) return Type{};
        // A member of an engine object the table knows, in another letter case.
        const std::string prefix = owner + ".";
        auto otherCase = [&](const auto& table) -> std::string {
            // The owner has to match exactly and only the part after the dot is compared without
            // case: player.X finds "Character.x", but never another type's x.
            for (const auto& entry : table)
                if (entry.first.rfind(prefix, 0) == 0 && SameLetters(entry.first.substr(prefix.size()), e.text))
                    return entry.first;
            return {};
        };
        std::string other = otherCase(engine.attributes);
        if (other.empty()) other = otherCase(engine.methods);
        if (!other.empty())
            Report(e.opAt, Text(e) + ": AGS Script tells upper and lower case apart, and the " +
                               (called ? "function" : "member") + " is spelled " + other);
        return Type{};
    }

    Type CallType(Expr& e) {
        Expr& callee = *e.kids[0];
        const Signature* sig = nullptr;
        std::string shown;
        if (callee.op == Expr::Op::Name) {
            shown = callee.text;
            // A variable of the same name hides the function, so such a call gets no signature and
            // its arguments are not matched against one.
            if (!VariableNamed(callee.text)) sig = FunctionNamed(callee.text);
            // Called only for its report on an undeclared name; the type it returns is not needed.
            if (!sig && !VariableNamed(callee.text)) NameType(callee, true);
        } else if (callee.op == Expr::Op::Member) {
            const std::string owner = OwnerOf(*callee.kids[0]);
            auto m = engine.methods.find(owner + "." + callee.text);
            if (m != engine.methods.end()) sig = &m->second;
            else if (!owner.empty()) MemberType(callee, true);
            shown = Text(callee);
        } else {
            TypeOf(callee);
        }
        // Child 0 is the callee, so argument i is child i + 1.
        const size_t given = e.kids.size() - 1;
        std::vector<Type> args;
        // Arguments are typed before the signature is tested, so mistakes inside them are found
        // even in calls to unknown functions.
        for (size_t i = 1; i < e.kids.size(); ++i) args.push_back(TypeOf(*e.kids[i]));
        if (!sig) return Type{};
        for (const Parameter& p : sig->params) e.wanted.push_back(p.type);

        const bool plugin = checker.plugin_.count(shown) != 0;
        // Looks only at calls written in game_start itself; calls in a function that game_start
        // calls are not followed.
        if (current && current->name == "game_start" && kNeedTheDevice.count(shown))
            Report(callee.at, shown + " in game_start: the plug-in gets its Direct3D device with the first frame, "
                                      "so this returns " +
                                  std::string(shown == "VELT_SPRITE_Create" ? "a sprite that is freed when it arrives"
                                                                            : "0 and makes nothing") +
                                  "; make it in repeatedly_execute_always, trying each frame until it works");
        // A variadic function has no upper limit but still needs its required arguments.
        if (given < sig->required || (given > sig->params.size() && !sig->variadic)) {
            const size_t n = sig->params.size();
            std::string list;
            for (size_t i = 0; i < n; ++i) {
                if (i) list += ", ";
                list += sig->params[i].type.name + (sig->params[i].name.empty() ? "" : " " + sig->params[i].name);
            }
            // "up to" marks functions with optional parameters: one required of three, given none,
            // reads "takes up to 3 arguments (...), given 0".
            Report(callee.at, shown + " takes " + (sig->required == n || plugin ? "" : "up to ") + std::to_string(n) +
                                  " argument" + (n == 1 ? "" : "s") + " (" + list + "), given " +
                                  std::to_string(given));
            // Stops before the argument types are compared, since with a wrong count the positions
            // may not line up. The result type is known all the same, so the surrounding
            // expression is still checked.
            return sig->result;
        }
        // Bounded on both sides: omitted optional arguments are skipped, and extra variadic ones
        // have no declared type to compare with.
        for (size_t i = 0; i < given && i < sig->params.size(); ++i) {
            const Parameter& p = sig->params[i];
            Expr& arg = *e.kids[i + 1];
            const std::string why = Mismatch(arg, args[i], p.type, plugin);
            if (!why.empty())
                Report(arg.at, shown + ": argument " + std::to_string(i + 1) + " (" + p.name + ") is declared " +
                                   p.type.name + why);
            if (plugin && IsString(p.type) && arg.op == Expr::Op::StringLit && !arg.token->controls.empty()) {
                // Only the first control escape is reported per argument; its message already asks
                // for every backslash to be doubled.
                const ControlEscape& c = arg.token->controls.front();
                Report(c.at, shown + ": argument " + std::to_string(i + 1) + " (" + p.name + "): \\" + c.letter +
                                 " in this file name is a control character, not a backslash and a '" + c.letter +
                                 "': write \\\\ for each backslash of a path");
            }
        }
        return sig->result;
    }

    // The operator comes as a parameter instead of from the node, so that AssignType can check
    // "+=" as "+".
    Type BinaryType(Expr& e, const std::string& op) {
        Type l = TypeOf(*e.kids[0]);
        Type r = TypeOf(*e.kids[1]);
        const bool comparison = op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=";
        const bool logical = op == "&&" || op == "||";
        const bool intOnly = op == "%" || op == "&" || op == "|" || op == "^" || op == "<<" || op == ">>";
        if (logical) return Simple(Kind::Bool, "bool");
        if (intOnly && (IsFloat(l) || IsFloat(r))) {
            const Expr& f = IsFloat(l) ? *e.kids[0] : *e.kids[1];
            Report(e.opAt, "'" + op + "' works on ints only, but " + Text(f) + " is a float");
            return Type{};
        }
        // With a float f, f * 2 advises 2.0, while f * n advises IntToFloat(n). A bool counts as
        // the whole number here.
        if (IsNumber(l) && IsNumber(r) && IsFloat(l) != IsFloat(r)) {
            const Expr& whole = IsFloat(l) ? *e.kids[1] : *e.kids[0];
            const Expr& real = IsFloat(l) ? *e.kids[0] : *e.kids[1];
            std::string fix = IsWholeLiteral(whole) ? "write " + Text(whole) + ".0"
                                                    : "write IntToFloat(" + Text(whole) + ")";
            Report(e.opAt, "'" + op + "' mixes a float and an int: " + Text(real) + " is a float and " + Text(whole) +
                               " an int, and AGS Script does not convert either by itself; " + fix);
            // A comparison is a bool whatever its operands, so checking goes on with that; the
            // type of mixed arithmetic stays open.
            return comparison ? Simple(Kind::Bool, "bool") : Type{};
        }
        if ((IsString(l) && IsNumber(r)) || (IsNumber(l) && IsString(r))) {
            Report(e.opAt, "'" + op + "' between a String and a number: " + Text(*e.kids[0]) + " is " + Describe(l) +
                               " and " + Text(*e.kids[1]) + " " + Describe(r));
            return Type{};
        }
        if (comparison) return Simple(Kind::Bool, "bool");
        // Known mixtures of float and int have been reported above, so here the other side is a
        // float too or of a type that is not a plain number.
        if (IsFloat(l) || IsFloat(r)) return Simple(Kind::Float, "float");
        if (IsIntLike(l) && IsIntLike(r)) return Simple(Kind::Int, "int");
        return Type{};
    }

    Type AssignType(Expr& e) {
        if (e.text != "=") {
            // Dropping the final "=" turns "+=" into "+" and "<<=" into "<<". BinaryType types
            // both sides, so they are not typed again here.
            BinaryType(e, e.text.substr(0, e.text.size() - 1));
            return e.kids[0]->type;
        }
        Type target = TypeOf(*e.kids[0]);
        Type value = TypeOf(*e.kids[1]);
        const std::string why = Mismatch(*e.kids[1], value, target);
        if (!why.empty()) Report(e.kids[1]->at, Text(*e.kids[0]) + " is " + Describe(target) + why);
        return target;
    }

    // ---- statements
    void Declare(const VarDecl& decl, bool global) {
        for (const Declarator& d : decl.names) {
            // Copied for each name, since names in one declaration can differ in dimensions.
            Type t = decl.type;
            t.arrayDims += d.arrayDims;
            if (d.arraySize) TypeOf(*d.arraySize);
            if (d.init) {
                // The initialiser is typed before the name is entered, so a name used in its own
                // initialiser refers to an outer variable, if there is one.
                Type value = TypeOf(*d.init);
                const std::string why = Mismatch(*d.init, value, t);
                if (!why.empty()) Report(d.init->at, d.name + " is declared " + Describe(t) + why);
            }
            (global ? scopes.front() : scopes.back())[d.name] = t;
        }
    }

    void Statements(std::vector<std::unique_ptr<Stmt>>& list) {
        for (auto& s : list) Statement(*s);
    }

    void Scoped(Stmt& s) {
        // Gives a branch or loop body without braces a scope too. A block adds a second, inner
        // one, which does no harm.
        scopes.emplace_back();
        Statement(s);
        scopes.pop_back();
    }

    void Statement(Stmt& s) {
        switch (s.what) {
            case Stmt::What::Block:
                scopes.emplace_back();
                Statements(s.body);
                scopes.pop_back();
                return;
            case Stmt::What::Var: Declare(s.var, false); return;
            case Stmt::What::Expression: TypeOf(*s.expr); return;
            case Stmt::What::If:
                TypeOf(*s.expr);
                // The body holds the branches; each gets its own scope, so a variable of one is
                // not seen in the other.
                for (auto& branch : s.body) Scoped(*branch);
                return;
            case Stmt::What::While:
            case Stmt::What::DoWhile:
                // For do-while too the condition is typed first and outside the body's scope, so
                // it does not see variables declared in the body. Check sorts the findings, so the
                // visiting order does not show.
                TypeOf(*s.expr);
                Scoped(*s.body[0]);
                return;
            case Stmt::What::For:
                // This scope surrounds the whole loop: the loop variable is visible in the
                // condition, the step and the body, and gone afterwards.
                scopes.emplace_back();
                Statement(*s.body[0]);
                if (s.expr) TypeOf(*s.expr);
                if (s.step) TypeOf(*s.step);
                Scoped(*s.body[1]);
                scopes.pop_back();
                return;
            case Stmt::What::Switch:
                TypeOf(*s.expr);
                for (auto& c : s.cases) {
                    // A case without a value is passed over here, and its statements are still
                    // checked.
                    if (c.value) TypeOf(*c.value);
                    scopes.emplace_back();
                    Statements(c.body);
                    scopes.pop_back();
                }
                return;
            case Stmt::What::Return:
                if (s.expr) {
                    Type value = TypeOf(*s.expr);
                    // In a function declared float, "return 1;" is reported with the advice to
                    // write 1.0. A return among loose statements has no declared type to compare
                    // with.
                    if (current) {
                        Type result = current->result;
                        const std::string why = Mismatch(*s.expr, value, result);
                        if (!why.empty())
                            Report(s.expr->at, current->name + " is declared to return " + Describe(result) + why);
                    }
                }
                return;
            case Stmt::What::Break:
            case Stmt::What::Continue:
            case Stmt::What::Empty: return;
        }
    }

    void Run() {
        Script& script = unit.parsed.script;
        for (const Function& f : script.functions)
            if (f.structName.empty()) ownFunctions.emplace(f.name, SignatureOf(f));
        scopes.emplace_back();  // the unit's globals
        // Items are walked in source order, so a function sees only those of the unit's globals
        // that are declared above it.
        for (const Script::Item& item : script.order) {
            switch (item.what) {
                case Script::Item::What::Var: Declare(script.globals[item.index], true); break;
                case Script::Item::What::Function: {
                    Function& f = script.functions[item.index];
                    // A declaration without a body has already given its signature in the pass
                    // above; there is nothing to walk.
                    if (!f.body) break;
                    current = &f;
                    // The parameters get a scope around the body's own, so a local of the same
                    // name hides the parameter.
                    scopes.emplace_back();
                    for (const Parameter& p : f.params)
                        if (!p.name.empty()) scopes.back()[p.name] = p.type;
                    Statement(*f.body);
                    scopes.pop_back();
                    current = nullptr;
                    break;
                }
                case Script::Item::What::Snippet: {
                    // A run of statements outside functions: checked in the globals' scope, so
                    // that later functions see what they declare.
                    size_t end = item.index + 1;
                    // The run ends where another snippet item starts or the statements run out:
                    // with items at 0 and 3 and five statements, the first covers 0 to 2 and the
                    // second 3 and 4.
                    while (end < script.snippet.size() &&
                           std::none_of(script.order.begin(), script.order.end(), [&](const Script::Item& other) {
                               return other.what == Script::Item::What::Snippet && other.index == end;
                           }))
                        ++end;
                    // Only the globals' scope is open here, so the local form of Declare, which
                    // writes to the innermost scope, puts these names among the globals.
                    for (size_t k = item.index; k < end; ++k) Statement(*script.snippet[k]);
                    break;
                }
            }
        }
    }
};

std::vector<Finding> Checker::Check(Unit& unit) {
    std::vector<Finding> findings;
    // The lexer's problems are kept even if it could go on, and stand beside those of the walk.
    for (const Problem& p : unit.lexed.problems) findings.push_back({p.at, p.message});
    if (unit.lexed.failed) return findings;
    // A failed parse adds its single error and stops, as the walk relies on a complete tree.
    if (!unit.parsed.ok) {
        findings.push_back({unit.parsed.error.at, unit.parsed.error.message});
        return findings;
    }
    // The empty braces start the findings, scopes and own functions afresh, so nothing carries
    // over from one unit to the next except what Share recorded.
    Impl impl{*this, unit, {}, {}, {}};
    impl.Run();
    findings.insert(findings.end(), impl.out.begin(), impl.out.end());
    // Stable, so findings at the same position keep their order, the lexer's before the walk's.
    // Lines count from the start of the unit's code; callers add the offset of a block within its
    // file.
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
    });
    return findings;
}

}  // namespace pgfx::ags
