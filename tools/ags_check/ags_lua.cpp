#include "ags_check/ags_lua.h"

#include <cstdio>
#include <set>
#include <sstream>

namespace pgfx::ags {
namespace {

const std::set<std::string, std::less<>> kLuaKeywords = {
    "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto", "if", "in",
    "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while"};

// Helpers for AGS Script's own arithmetic and arrays, at the top of every chunk.
constexpr const char* kHelpers = R"(local function ags_div(a, b)  -- int division truncates toward zero
  local q = a // b
  if q < 0 and q * b ~= a then q = q + 1 end
  return q
end
local function ags_truth(v) return v ~= nil and v ~= false and v ~= 0 end
local function ags_int(b) if b then return 1 else return 0 end end
local function ags_array(n, value)
  local a = {}
  for i = 0, n - 1 do a[i] = value end
  return a
end
)";

struct Unsupported {
    std::string why;
};

bool IsBool(const Type& t) { return t.arrayDims == 0 && t.kind == Kind::Bool; }
bool IsIntLike(const Type& t) { return t.arrayDims == 0 && t.kind == Kind::Int; }
bool IsFloat(const Type& t) { return t.arrayDims == 0 && t.kind == Kind::Float; }

std::string Name(const std::string& name) { return kLuaKeywords.count(name) ? name + "_" : name; }

std::string LuaString(const std::string& value) {
    std::string out = "\"";
    for (unsigned char c : value) {
        if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
        else if (c >= 32 && c < 127) out += static_cast<char>(c);
        else {
            char code[8];
            std::snprintf(code, sizeof code, "\\%03u", c);
            out += code;
        }
    }
    return out + "\"";
}

std::string DefaultOf(const Type& t) {
    switch (t.kind) {
        case Kind::Int: return "0";
        case Kind::Float: return "0.0";
        case Kind::Bool: return "false";
        default: return "nil";
    }
}

class Translator {
public:
    explicit Translator(const Unit& unit) : unit_(unit) {}

    std::string Run(const std::string& origin) {
        const Script& s = unit_.parsed.script;
        out_ << "-- " << origin << ", translated from AGS Script by pgfx_ags_check --lua; do not edit.\n";
        out_ << kHelpers;
        std::vector<std::string> functions;
        for (const Function& f : s.functions)
            if (f.body) functions.push_back(Name(f.name));
        if (!functions.empty()) {
            out_ << "local ";
            for (size_t i = 0; i < functions.size(); ++i) out_ << (i ? ", " : "") << functions[i];
            out_ << "\n";
        }
        for (const Script::Item& item : s.order) {
            if (item.what == Script::Item::What::Var) {
                const VarDecl& d = s.globals[item.index];
                if (!d.imported) Declare(d, 0);
            } else if (item.what == Script::Item::What::Function) {
                const Function& f = s.functions[item.index];
                if (!f.body) continue;
                out_ << "\n" << Name(f.name) << " = function(";
                for (size_t i = 0; i < f.params.size(); ++i) out_ << (i ? ", " : "") << Name(f.params[i].name);
                out_ << ")\n";
                result_ = f.result;
                Body(*f.body, 1);
                out_ << "end\n";
            } else {
                throw Unsupported{"statements outside a function"};
            }
        }
        out_ << "\nreturn {";
        for (size_t i = 0; i < functions.size(); ++i) out_ << (i ? ", " : " ") << functions[i] << " = " << functions[i];
        out_ << " }\n";
        return out_.str();
    }

private:
    static std::string Indent(int depth) { return std::string(static_cast<size_t>(depth) * 2, ' '); }

    // ---- expressions
    // The expression as a Lua value of its own kind: bools as Lua booleans,
    // ints as integers, floats as floats.
    std::string Value(const Expr& e) {
        switch (e.op) {
            case Expr::Op::IntLit: return e.text;
            case Expr::Op::FloatLit: {
                std::string t = e.text;
                if (!t.empty() && (t.back() == 'f' || t.back() == 'F')) t.pop_back();
                if (t.front() == '.') t = "0" + t;
                if (t.back() == '.') t += "0";
                return t;
            }
            case Expr::Op::CharLit:
                return std::to_string(static_cast<unsigned char>(e.token->value.empty() ? 0 : e.token->value[0]));
            case Expr::Op::StringLit: return LuaString(e.token->value);
            case Expr::Op::BoolLit: return e.text;
            case Expr::Op::Null: return "nil";
            case Expr::Op::Name: return Name(e.text);
            case Expr::Op::Member: return Value(*e.kids[0]) + "." + e.text;
            case Expr::Op::Index: return Value(*e.kids[0]) + "[" + As(*e.kids[1], IntType()) + "]";
            case Expr::Op::Call: {
                std::string call = Value(*e.kids[0]) + "(";
                for (size_t i = 1; i < e.kids.size(); ++i) {
                    if (i > 1) call += ", ";
                    call += i - 1 < e.wanted.size() ? As(*e.kids[i], e.wanted[i - 1]) : Value(*e.kids[i]);
                }
                return call + ")";
            }
            case Expr::Op::Unary:
                if (e.text == "!") return "(not " + Condition(*e.kids[0]) + ")";
                if (e.text == "-") return "(-" + Number(*e.kids[0]) + ")";
                if (e.text == "+") return Number(*e.kids[0]);
                if (e.text == "~") return "(~" + Number(*e.kids[0]) + ")";
                throw Unsupported{"'" + e.text + "' inside an expression (write it as a statement of its own)"};
            case Expr::Op::Postfix:
                throw Unsupported{"'" + e.text + "' inside an expression (write it as a statement of its own)"};
            case Expr::Op::Binary: return Binary(e);
            case Expr::Op::Assign: throw Unsupported{"an assignment inside an expression"};
            case Expr::Op::Ternary:
                return "(function() if " + Condition(*e.kids[0]) + " then return " + As(*e.kids[1], e.type) +
                       " else return " + As(*e.kids[2], e.type) + " end end)()";
            case Expr::Op::New: {
                if (e.kids.empty()) throw Unsupported{"new of a struct"};
                return "ags_array(" + As(*e.kids[0], IntType()) + ", " + DefaultOf(TypeOfName(e.text)) + ")";
            }
        }
        throw Unsupported{"an expression"};
    }

    static Type IntType() { return TypeOfName("int"); }

    // A number: a bool in arithmetic counts as 0 or 1.
    std::string Number(const Expr& e) { return IsBool(e.type) ? "ags_int(" + Value(e) + ")" : Value(e); }

    // A Lua boolean, as AGS Script reads a condition.
    std::string Condition(const Expr& e) {
        if (IsBool(e.type)) return Value(e);
        if (IsIntLike(e.type) || IsFloat(e.type)) return "(" + Value(e) + " ~= 0)";
        return "ags_truth(" + Value(e) + ")";
    }

    // The expression converted to what `wanted` is, as the compiler converts
    // between bool and the integer types.
    std::string As(const Expr& e, const Type& wanted) {
        if (IsBool(wanted) && !IsBool(e.type)) return Condition(e);
        if (IsIntLike(wanted) && IsBool(e.type)) return "ags_int(" + Value(e) + ")";
        return Value(e);
    }

    std::string Binary(const Expr& e) {
        const std::string& op = e.text;
        const Expr& l = *e.kids[0];
        const Expr& r = *e.kids[1];
        if (op == "&&") return "(" + Condition(l) + " and " + Condition(r) + ")";
        if (op == "||") return "(" + Condition(l) + " or " + Condition(r) + ")";
        const bool numbers = IsBool(l.type) != IsBool(r.type);  // bool == 1 compares as numbers
        auto side = [&](const Expr& x) { return numbers ? Number(x) : Value(x); };
        if (op == "==") return "(" + side(l) + " == " + side(r) + ")";
        if (op == "!=") return "(" + side(l) + " ~= " + side(r) + ")";
        if (op == "<" || op == ">" || op == "<=" || op == ">=")
            return "(" + Number(l) + " " + op + " " + Number(r) + ")";
        if (op == "/" && !IsFloat(e.type)) return "ags_div(" + Number(l) + ", " + Number(r) + ")";
        if (op == "%") return "math.fmod(" + Number(l) + ", " + Number(r) + ")";
        const std::string lua = op == "^" ? "~" : op;
        return "(" + Number(l) + " " + lua + " " + Number(r) + ")";
    }

    // ---- statements
    void Declare(const VarDecl& d, int depth) {
        for (const Declarator& n : d.names) {
            Type t = d.type;
            t.arrayDims += n.arrayDims;
            out_ << Indent(depth) << "local " << Name(n.name) << " = ";
            if (n.arrayDims > 1) throw Unsupported{"arrays of more than one dimension"};
            if (n.arrayDims == 1 && n.arraySize) out_ << "ags_array(" << As(*n.arraySize, IntType()) << ", "
                                                      << DefaultOf(d.type) << ")";
            else if (n.init) out_ << As(*n.init, t);
            else out_ << DefaultOf(t);
            out_ << "\n";
        }
    }

    void Simple(const Expr& e, int depth) {
        out_ << Indent(depth);
        if (e.op == Expr::Op::Assign) {
            const Expr& target = *e.kids[0];
            if (e.text == "=") {
                out_ << Value(target) << " = " << As(*e.kids[1], target.type) << "\n";
                return;
            }
            // a op= b is a = a op b, with the operator's own meaning for the types.
            out_ << Value(target) << " = " << Compound(e.text.substr(0, e.text.size() - 1), target, *e.kids[1])
                 << "\n";
            return;
        }
        if ((e.op == Expr::Op::Postfix || e.op == Expr::Op::Unary) && (e.text == "++" || e.text == "--")) {
            const Expr& target = *e.kids[0];
            out_ << Value(target) << " = " << Value(target) << (e.text == "++" ? " + 1" : " - 1") << "\n";
            return;
        }
        out_ << Value(e) << "\n";
    }

    std::string Compound(const std::string& op, const Expr& target, const Expr& value) {
        if (op == "/" && !IsFloat(target.type)) return "ags_div(" + Number(target) + ", " + Number(value) + ")";
        if (op == "%") return "math.fmod(" + Number(target) + ", " + Number(value) + ")";
        return Number(target) + " " + (op == "^" ? "~" : op) + " " + Number(value);
    }

    void Body(const Stmt& s, int depth) {
        if (s.what == Stmt::What::Block) {
            for (const auto& k : s.body) Statement(*k, depth);
        } else {
            Statement(s, depth);
        }
    }

    // A loop body in its own block, then the label `continue` jumps to.
    void LoopBody(const Stmt& body, int depth, int label) {
        out_ << Indent(depth) << "do\n";
        loops_.push_back({label, false, false});
        Body(body, depth + 1);
        const bool continued = loops_.back().continued;
        loops_.pop_back();
        out_ << Indent(depth) << "end\n";
        if (continued) out_ << Indent(depth) << "::continue_" << label << "::\n";
    }

    struct Target {
        int label;
        bool isSwitch;
        bool continued;  // a continue jumps to the loop's label
    };

    void Statement(const Stmt& s, int depth) {
        switch (s.what) {
            case Stmt::What::Block:
                out_ << Indent(depth) << "do\n";
                Body(s, depth + 1);
                out_ << Indent(depth) << "end\n";
                return;
            case Stmt::What::Var: Declare(s.var, depth); return;
            case Stmt::What::Expression: Simple(*s.expr, depth); return;
            case Stmt::What::If:
                out_ << Indent(depth) << "if " << Condition(*s.expr) << " then\n";
                Body(*s.body[0], depth + 1);
                if (s.body.size() > 1) {
                    out_ << Indent(depth) << "else\n";
                    Body(*s.body[1], depth + 1);
                }
                out_ << Indent(depth) << "end\n";
                return;
            case Stmt::What::While: {
                const int label = ++labels_;
                out_ << Indent(depth) << "while " << Condition(*s.expr) << " do\n";
                LoopBody(*s.body[0], depth + 1, label);
                out_ << Indent(depth) << "end\n";
                return;
            }
            case Stmt::What::DoWhile: {
                const int label = ++labels_;
                out_ << Indent(depth) << "repeat\n";
                LoopBody(*s.body[0], depth + 1, label);
                out_ << Indent(depth) << "until not " << Condition(*s.expr) << "\n";
                return;
            }
            case Stmt::What::For: {
                const int label = ++labels_;
                out_ << Indent(depth) << "do\n";
                Statement(*s.body[0], depth + 1);
                out_ << Indent(depth + 1) << "while " << (s.expr ? Condition(*s.expr) : "true") << " do\n";
                LoopBody(*s.body[1], depth + 2, label);
                if (s.step) Simple(*s.step, depth + 2);
                out_ << Indent(depth + 1) << "end\n" << Indent(depth) << "end\n";
                return;
            }
            case Stmt::What::Switch: Switch(s, depth); return;
            case Stmt::What::Return:
                out_ << Indent(depth) << "do return";
                if (s.expr) out_ << " " << As(*s.expr, result_.name == "function" ? IntType() : result_);
                out_ << " end\n";
                return;
            case Stmt::What::Break:
                if (loops_.empty()) throw Unsupported{"break outside a loop or switch"};
                if (loops_.back().isSwitch) out_ << Indent(depth) << "goto switch_end_" << loops_.back().label << "\n";
                else out_ << Indent(depth) << "break\n";
                return;
            case Stmt::What::Continue: {
                for (auto t = loops_.rbegin(); t != loops_.rend(); ++t) {
                    if (t->isSwitch) continue;
                    t->continued = true;
                    out_ << Indent(depth) << "goto continue_" << t->label << "\n";
                    return;
                }
                throw Unsupported{"continue outside a loop"};
            }
            case Stmt::What::Empty: return;
        }
    }

    // Cases fall through to the next until a break, as in AGS Script.
    void Switch(const Stmt& s, int depth) {
        const int label = ++labels_;
        const std::string n = std::to_string(label);
        out_ << Indent(depth) << "do\n";
        out_ << Indent(depth + 1) << "local switch_" << n << " = " << Value(*s.expr) << "\n";
        out_ << Indent(depth + 1) << "local matched_" << n << " = false";
        for (const auto& c : s.cases)
            if (c.value) out_ << " or switch_" << n << " == " << Value(*c.value);
        out_ << "\n" << Indent(depth + 1) << "local falling_" << n << " = false\n";
        loops_.push_back({label, true, false});
        for (const auto& c : s.cases) {
            out_ << Indent(depth + 1) << "if falling_" << n << " or "
                 << (c.value ? "switch_" + n + " == " + Value(*c.value) : "not matched_" + n) << " then\n";
            out_ << Indent(depth + 2) << "falling_" << n << " = true\n";
            for (const auto& k : c.body) Statement(*k, depth + 2);
            out_ << Indent(depth + 1) << "end\n";
        }
        loops_.pop_back();
        out_ << Indent(depth + 1) << "::switch_end_" << n << "::\n" << Indent(depth) << "end\n";
    }

    const Unit& unit_;
    std::ostringstream out_;
    std::vector<Target> loops_;
    int labels_ = 0;
    Type result_;
};

}  // namespace

bool TranslateToLua(const Unit& unit, const std::string& origin, std::string& lua, std::string& why) {
    try {
        lua = Translator(unit).Run(origin);
        return true;
    } catch (const Unsupported& u) {
        why = "cannot be translated to Lua: " + u.why;
        return false;
    }
}

}  // namespace pgfx::ags
