#include <cstdint>

#include "avs/lexer.h"
#include "avs/script.h"

namespace avs {

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

static std::string locationText(const std::string& file, int line) {
    return "(" + (file.empty() ? std::string("script") : file) + ", line " + std::to_string(line) + ")";
}

// A function calling itself hundreds of times would print one location per call: the innermost and
// outermost calls say where the error is and where the script started it; the middle is counted.
static std::string traceText(const std::string& message, ScriptError::Trace trace,
                             const std::vector<std::string>& levels) {
    if (trace == ScriptError::Trace::OneLine) return message + " " + levels.front();
    constexpr std::size_t kInner = 4, kOuter = 3;
    std::string text = message;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (levels.size() > kInner + kOuter + 1 && i == kInner) {
            text += "\n(... " + std::to_string(levels.size() - kInner - kOuter) + " more calls ...)";
            i = levels.size() - kOuter - 1;
            continue;
        }
        text += "\n" + levels[i];
    }
    return text;
}

ScriptError::ScriptError(const std::string& message, const std::string& file, int line, Trace trace)
    : Error(traceText(message, trace, {locationText(file, line)})),
      message_(message),
      file_(file),
      line_(line),
      trace_(trace),
      levels_{locationText(file, line)} {}

ScriptError::ScriptError(const ScriptError& inner, const std::string& file, int line)
    : ScriptError(inner, [&] {
          auto levels = inner.levels_;
          if (inner.trace_ == Trace::Levels) levels.push_back(locationText(file, line));
          return levels;
      }()) {}

ScriptError::ScriptError(const ScriptError& inner, std::vector<std::string> levels)
    : Error(traceText(inner.message_, inner.trace_, levels)),
      message_(inner.message_),
      file_(inner.file_),
      line_(inner.line_),
      trace_(inner.trace_),
      levels_(std::move(levels)) {}

namespace {

constexpr int kMaxNesting = 200;

class Parser {
public:
    Parser(std::vector<Token> tokens, std::string file, Program* program)
        : t_(std::move(tokens)), file_(std::move(file)), program_(program) {}

    void parseProgram() {
        skipNewlines();
        while (!atEnd()) {
            parseStatementInto(program_->statements);
            endOfStatement();
        }
    }

    ExprPtr parseSingleExpression() {
        skipNewlines();
        ExprPtr e = expression();
        skipNewlines();
        if (!atEnd()) fail("Script error: unexpected text after the expression");
        return e;
    }

private:
    struct Nest {
        explicit Nest(Parser& p) : p_(p) {
            if (++p_.depth_ > kMaxNesting) p_.fail("Script error: expression nested too deeply");
        }
        ~Nest() { --p_.depth_; }
        Parser& p_;
    };

    const Token& cur() {
        if (parens_ > 0)
            while (t_[i_].kind == Token::Kind::Newline) ++i_;
        return t_[i_];
    }
    const Token& next() {
        const Token& t = cur();
        if (t.kind != Token::Kind::End) ++i_;
        return t;
    }
    bool atEnd() { return cur().kind == Token::Kind::End; }
    bool isOp(const char* o) {
        const Token& t = cur();
        return t.kind == Token::Kind::Op && t.text == o;
    }
    bool isKeyword(const char* k) {
        const Token& t = cur();
        return t.kind == Token::Kind::Ident && lowerAscii(t.text) == k;
    }
    const Token& tokenAfter(std::size_t k) {
        std::size_t j = i_;
        for (std::size_t n = 0; n < k; ++n) {
            if (t_[j].kind == Token::Kind::End) break;
            ++j;
            if (parens_ > 0)
                while (t_[j].kind == Token::Kind::Newline) ++j;
        }
        return t_[j];
    }
    void skipNewlines() {
        while (t_[i_].kind == Token::Kind::Newline) ++i_;
    }
    [[noreturn]] void fail(const std::string& message) {
        const Token& t = t_[i_];
        throw ScriptError(message + " (column " + std::to_string(t.column) + ")", file_, t.line);
    }
    void expectOp(const char* o) {
        if (!isOp(o)) fail(std::string("Script error: expected '") + o + "'");
        next();
    }
    void endOfStatement() {
        if (t_[i_].kind == Token::Kind::Newline) {
            skipNewlines();
            return;
        }
        if (t_[i_].kind == Token::Kind::End) return;
        if (t_[i_].kind == Token::Kind::Op && t_[i_].text == "}") return;
        fail("Script error: expected the end of the line");
    }

    void parseStatementInto(std::vector<Stmt>& out) {
        const Token& t = cur();
        if (isKeyword("function") && tokenAfter(1).kind == Token::Kind::Ident) {
            functionDefinition();
            return;
        }
        if (isKeyword("try") && tokenAfter(1).kind == Token::Kind::Op && tokenAfter(1).text == "{") {
            tryStatement(out);
            return;
        }
        Stmt s;
        s.line = t.line;
        if (isKeyword("global") && tokenAfter(1).kind == Token::Kind::Ident) {
            next();
            s.kind = Stmt::Kind::GlobalAssign;
            s.name = lowerAscii(next().text);
            expectOp("=");
            s.expr = expression();
        } else if (isKeyword("return")) {
            next();
            s.kind = Stmt::Kind::Return;
            s.expr = expression();
        } else if (t.kind == Token::Kind::Ident && tokenAfter(1).kind == Token::Kind::Op &&
                   tokenAfter(1).text == "=") {
            s.kind = Stmt::Kind::Assign;
            s.name = lowerAscii(next().text);
            next();
            s.expr = expression();
        } else {
            s.expr = expression();
        }
        out.push_back(std::move(s));
    }

    // Statements up to the closing '}' of a block whose '{' was just read.
    void blockInto(std::vector<Stmt>& out, const std::string& what) {
        skipNewlines();
        while (!isOp("}")) {
            if (atEnd()) fail("Script error: missing '}' at the end of " + what);
            Nest nest(*this);
            parseStatementInto(out);
            endOfStatement();
        }
        next();
    }

    // try { ... } catch (name) { ... }
    void tryStatement(std::vector<Stmt>& out) {
        Stmt s;
        s.kind = Stmt::Kind::Try;
        s.line = next().line;
        expectOp("{");
        blockInto(s.body, "the try block");
        skipNewlines();
        if (!isKeyword("catch")) fail("Script error: expected 'catch' after the try block");
        next();
        expectOp("(");
        const Token& n = next();
        if (n.kind != Token::Kind::Ident) fail("Script error: expected the name of the error variable");
        s.name = lowerAscii(n.text);
        expectOp(")");
        skipNewlines();
        expectOp("{");
        blockInto(s.handler, "the catch block");
        out.push_back(std::move(s));
    }

    void functionDefinition() {
        auto def = std::make_shared<FunctionDef>();
        def->line = next().line;
        def->file = file_;
        def->name = next().text;
        expectOp("(");
        ++parens_;
        bool sawOptional = false;
        while (!isOp(")")) {
            if (!def->params.empty()) expectOp(",");
            Param p;
            const Token& a = cur();
            static const std::pair<const char*, char> types[] = {
                {"clip", 'c'}, {"int", 'i'}, {"float", 'f'}, {"string", 's'}, {"bool", 'b'}, {"val", '.'}};
            if (a.kind == Token::Kind::Ident &&
                (tokenAfter(1).kind == Token::Kind::Ident || tokenAfter(1).kind == Token::Kind::String)) {
                std::string kw = lowerAscii(a.text);
                bool known = false;
                for (const auto& [name, code] : types)
                    if (kw == name) {
                        p.type = code;
                        known = true;
                    }
                if (!known) fail("Script error: unknown parameter type '" + a.text + "'");
                next();
            }
            const Token& n = next();
            if (n.kind == Token::Kind::String) {
                p.optional = true;
                p.name = lowerAscii(n.text);
            } else if (n.kind == Token::Kind::Ident) {
                p.name = lowerAscii(n.text);
            } else {
                fail("Script error: expected a parameter name");
            }
            if (p.name.empty()) fail("Script error: empty parameter name");
            if (sawOptional && !p.optional)
                fail("Script error: a required parameter follows an optional one");
            sawOptional = sawOptional || p.optional;
            def->params.push_back(p);
            if (atEnd()) fail("Script error: expected ')'");
        }
        --parens_;
        next();
        skipNewlines();
        expectOp("{");
        blockInto(def->body, "function " + def->name);
        program_->functions.push_back(def);
    }

    ExprPtr make(Expr::Kind kind, int line) {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->line = line;
        return e;
    }

    ExprPtr expression() {
        Nest nest(*this);
        ExprPtr cond = logical("||");
        if (!isOp("?")) return cond;
        auto e = make(Expr::Kind::Ternary, next().line);
        e->operands.push_back(std::move(cond));
        e->operands.push_back(expression());
        expectOp(":");
        e->operands.push_back(expression());
        return e;
    }

    ExprPtr logical(const char* op) {
        bool isOr = std::string(op) == "||";
        ExprPtr first = isOr ? logical("&&") : comparison();
        if (!isOp(op)) return first;
        auto e = make(Expr::Kind::Logical, first->line);
        e->operands.push_back(std::move(first));
        while (isOp(op)) {
            e->ops.push_back(next().text);
            e->operands.push_back(isOr ? logical("&&") : comparison());
        }
        return e;
    }

    bool isComparison() {
        return isOp("==") || isOp("!=") || isOp("<>") || isOp("<") || isOp(">") || isOp("<=") || isOp(">=");
    }

    ExprPtr comparison() {
        ExprPtr first = additive();
        if (!isComparison()) return first;
        auto e = make(Expr::Kind::Compare, first->line);
        e->operands.push_back(std::move(first));
        while (isComparison()) {
            e->ops.push_back(next().text);
            e->operands.push_back(additive());
        }
        return e;
    }

    ExprPtr additive() {
        ExprPtr first = multiplicative();
        if (!(isOp("+") || isOp("-") || isOp("++"))) return first;
        auto e = make(Expr::Kind::Chain, first->line);
        e->operands.push_back(std::move(first));
        while (isOp("+") || isOp("-") || isOp("++")) {
            e->ops.push_back(next().text);
            e->operands.push_back(multiplicative());
        }
        return e;
    }

    ExprPtr multiplicative() {
        ExprPtr first = unary();
        if (!(isOp("*") || isOp("/") || isOp("%"))) return first;
        auto e = make(Expr::Kind::Chain, first->line);
        e->operands.push_back(std::move(first));
        while (isOp("*") || isOp("/") || isOp("%")) {
            e->ops.push_back(next().text);
            e->operands.push_back(unary());
        }
        return e;
    }

    ExprPtr unary() {
        if (isOp("-") || isOp("!") || isOp("+")) {
            Nest nest(*this);
            const Token& t = next();
            auto e = make(Expr::Kind::Unary, t.line);
            e->ops.push_back(t.text);
            e->operands.push_back(unary());
            return e;
        }
        return postfix();
    }

    ExprPtr postfix() {
        ExprPtr e = atom();
        int chain = 0;
        while (isOp(".")) {
            if (++chain + depth_ > kMaxNesting) fail("Script error: call chain too long");
            next();
            const Token& n = next();
            if (n.kind != Token::Kind::Ident) fail("Script error: expected a function name after '.'");
            auto call = make(Expr::Kind::Call, n.line);
            call->name = n.text;
            call->receiver = std::move(e);
            if (isOp("(")) argumentList(*call);
            e = std::move(call);
        }
        return e;
    }

    void argumentList(Expr& call) {
        next();  // '('
        call.hasParens = true;
        ++parens_;
        while (!isOp(")")) {
            if (!call.args.empty()) expectOp(",");
            Arg a;
            if (cur().kind == Token::Kind::Ident && tokenAfter(1).kind == Token::Kind::Op &&
                tokenAfter(1).text == "=") {
                a.name = lowerAscii(next().text);
                next();
            }
            if (isOp(")") || isOp(",")) fail("Script error: expected an argument");
            a.value = expression();
            call.args.push_back(std::move(a));
            if (atEnd()) fail("Script error: expected ')'");
        }
        --parens_;
        next();
    }

    ExprPtr atom() {
        const Token& t = cur();
        switch (t.kind) {
        case Token::Kind::Int: {
            auto e = make(Expr::Kind::Literal, t.line);
            e->literal = Value(t.intValue);
            next();
            return e;
        }
        case Token::Kind::Float: {
            auto e = make(Expr::Kind::Literal, t.line);
            e->literal = Value(t.floatValue);
            next();
            return e;
        }
        case Token::Kind::String: {
            auto e = make(Expr::Kind::Literal, t.line);
            e->literal = Value(t.text);
            next();
            return e;
        }
        case Token::Kind::Ident: {
            next();
            if (isOp("(")) {
                auto e = make(Expr::Kind::Call, t.line);
                e->name = t.text;
                argumentList(*e);
                return e;
            }
            auto e = make(Expr::Kind::Identifier, t.line);
            e->name = t.text;
            return e;
        }
        case Token::Kind::Op:
            if (t.text == "(") {
                next();
                ++parens_;
                ExprPtr e = expression();
                --parens_;
                expectOp(")");
                return e;
            }
            fail("Script error: unexpected '" + t.text + "'");
        case Token::Kind::Newline:
        case Token::Kind::End: fail("Script error: unexpected end of line");
        }
        fail("Script error: syntax error");
    }

    std::vector<Token> t_;
    std::string file_;
    Program* program_;
    std::size_t i_ = 0;
    int parens_ = 0;
    int depth_ = 0;
};

}  // namespace

Program parseScript(const std::string& text, const std::string& file) {
    Program program;
    program.file = file;
    Parser parser(tokenize(text, file), file, &program);
    parser.parseProgram();
    return program;
}

ExprPtr parseExpression(const std::string& text, const std::string& file, int line) {
    try {
        Program scratch;
        Parser parser(tokenize(text, file), file, &scratch);
        return parser.parseSingleExpression();
    } catch (const ScriptError& e) {
        throw ScriptError(e.message() + " in the expression \"" + text + "\"", file, line);
    }
}

}  // namespace avs
