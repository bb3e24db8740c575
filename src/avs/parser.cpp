#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>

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

ScriptError::ScriptError(const std::string& message, const std::string& file, int line, Trace trace)
    : Error(message + (trace == Trace::OneLine ? " " : "\n") + locationText(file, line)),
      message_(message),
      file_(file),
      line_(line),
      trace_(trace) {}

ScriptError::ScriptError(const ScriptError& inner, const std::string& file, int line)
    : Error(inner.trace_ == Trace::OneLine ? std::string(inner.what())
                                           : std::string(inner.what()) + "\n" + locationText(file, line)),
      message_(inner.message_),
      file_(inner.file_),
      line_(inner.line_),
      trace_(inner.trace_) {}

namespace {

struct Token {
    enum class Kind { Int, Float, String, Ident, Op, Newline, End };
    Kind kind = Kind::End;
    std::string text;  // identifier, string contents or operator
    std::int32_t intValue = 0;
    float floatValue = 0;
    int line = 1;
    int column = 1;
};

bool isIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c); }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

class Lexer {
public:
    Lexer(const std::string& text, const std::string& file) : s_(text), file_(file) {
        if (s_.size() >= 3 && s_.compare(0, 3, "\xEF\xBB\xBF") == 0)
            pos_ = 3;  // a UTF-8 byte-order mark written by a Linux editor is harmless
        else if (s_.size() >= 2 &&
                 ((s_[0] == '\xFF' && s_[1] == '\xFE') || (s_[0] == '\xFE' && s_[1] == '\xFF')))
            fail("Script error: the script is UTF-16 text; re-save it as plain 8-bit text");
    }

    std::vector<Token> run() {
        std::vector<Token> out;
        bool atLineStart = true;
        while (true) {
            if (pos_ >= s_.size()) break;
            char c = s_[pos_];
            if (isBlank(c)) {
                ++pos_;
                continue;
            }
            if (c == '\r' || c == '\n') {
                newline();
                atLineStart = true;
                if (!continuesAfterNewline(out)) pushNewline(out);
                continue;
            }
            if (c == '#') {
                skipToLineEnd();
                continue;
            }
            if (c == '/' && peek(1) == '*') {
                blockComment();
                continue;
            }
            if (c == '[' && peek(1) == '*') {
                nestedComment();
                continue;
            }
            if (c == '*' && peek(1) == '/') fail("Script error: unmatched '*/'");
            if (c == '\\') {
                if (atLineStart) {
                    ++pos_;
                    continue;
                }  // joins this line to the previous one
                if (restOfLineBlank(pos_ + 1)) {
                    skipToLineEnd();
                    if (pos_ < s_.size()) newline();
                    atLineStart = true;
                    continue;
                }
                fail("Script error: '\\' can only appear at the beginning or end of a line");
            }
            atLineStart = false;
            Token t;
            t.line = line_;
            t.column = int(pos_ - lineStart_) + 1;
            if (c == '"') {
                string(t);
            } else if (isDigit(c) || (c == '.' && isDigit(peek(1)) && !endsOperand(out))) {
                number(t);
            } else if (c == '$') {
                hexNumber(t);
            } else if (isIdentStart(c)) {
                std::size_t b = pos_;
                while (pos_ < s_.size() && isIdentChar(s_[pos_])) ++pos_;
                t.kind = Token::Kind::Ident;
                t.text = s_.substr(b, pos_ - b);
                if (lowerAscii(t.text) == "__end__") break;
            } else {
                op(t);
            }
            out.push_back(std::move(t));
        }
        pushNewline(out);
        Token end;
        end.kind = Token::Kind::End;
        end.line = line_;
        out.push_back(end);
        return out;
    }

private:
    [[noreturn]] void fail(const std::string& message) const {
        throw ScriptError(message + " (column " + std::to_string(int(pos_ - lineStart_) + 1) + ")", file_,
                          line_);
    }
    char peek(std::size_t k) const { return pos_ + k < s_.size() ? s_[pos_ + k] : '\0'; }

    void newline() {
        if (s_[pos_] == '\r' && peek(1) == '\n') ++pos_;
        ++pos_;
        ++line_;
        lineStart_ = pos_;
    }
    void skipToLineEnd() {
        while (pos_ < s_.size() && s_[pos_] != '\n' && s_[pos_] != '\r') ++pos_;
    }
    bool restOfLineBlank(std::size_t p) const {
        while (p < s_.size() && isBlank(s_[p])) ++p;
        return p >= s_.size() || s_[p] == '\n' || s_[p] == '\r';
    }
    // After a newline: a line starting with '\' continues the previous line, and a '{' on a later
    // line belongs to the line before (function bodies). Blank lines in between are skipped.
    bool continuesAfterNewline(const std::vector<Token>&) const {
        std::size_t p = pos_;
        while (p < s_.size()) {
            char c = s_[p];
            if (isBlank(c) || c == '\r' || c == '\n') {
                ++p;
                continue;
            }
            return c == '\\' || c == '{';
        }
        return false;
    }
    static void pushNewline(std::vector<Token>& out) {
        if (!out.empty() && out.back().kind != Token::Kind::Newline) {
            Token t;
            t.kind = Token::Kind::Newline;
            t.line = out.back().line;
            out.push_back(t);
        }
    }
    static bool endsOperand(const std::vector<Token>& out) {
        if (out.empty()) return false;
        const Token& t = out.back();
        return t.kind == Token::Kind::Ident || t.kind == Token::Kind::Int || t.kind == Token::Kind::Float ||
               t.kind == Token::Kind::String || (t.kind == Token::Kind::Op && t.text == ")");
    }
    void blockComment() {
        pos_ += 2;
        while (true) {
            if (pos_ >= s_.size()) fail("Script error: unterminated '/*' comment");
            if (s_[pos_] == '*' && peek(1) == '/') {
                pos_ += 2;
                return;
            }
            if (s_[pos_] == '\r' || s_[pos_] == '\n')
                newline();
            else
                ++pos_;
        }
    }
    void nestedComment() {
        int depth = 0;
        while (true) {
            if (pos_ >= s_.size()) fail("Script error: unterminated '[*' comment");
            if (s_[pos_] == '[' && peek(1) == '*') {
                ++depth;
                pos_ += 2;
                continue;
            }
            if (s_[pos_] == '*' && peek(1) == ']') {
                pos_ += 2;
                if (--depth == 0) return;
                continue;
            }
            if (s_[pos_] == '\r' || s_[pos_] == '\n')
                newline();
            else
                ++pos_;
        }
    }
    void advanceCounting(std::size_t end) {
        while (pos_ < end) {
            if (s_[pos_] == '\r' || s_[pos_] == '\n')
                newline();
            else
                ++pos_;
        }
    }
    void string(Token& t) {
        t.kind = Token::Kind::String;
        if (s_.compare(pos_, 3, "\"\"\"") == 0) {
            std::size_t b = pos_ + 3;
            std::size_t e = s_.find("\"\"\"", b);
            if (e == std::string::npos) fail("Script error: unterminated string");
            while (e + 3 < s_.size() && s_[e + 3] == '"') ++e;  // extra quotes end the contents
            t.text = s_.substr(b, e - b);
            advanceCounting(e + 3);
            return;
        }
        std::size_t b = pos_ + 1;
        std::size_t e = s_.find('"', b);
        if (e == std::string::npos) fail("Script error: unterminated string");
        t.text = s_.substr(b, e - b);
        advanceCounting(e + 1);
    }
    void number(Token& t) {
        std::size_t b = pos_;
        while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
        bool isFloat = false;
        if (pos_ < s_.size() && s_[pos_] == '.' && (isDigit(peek(1)) || !isIdentStart(peek(1)))) {
            isFloat = true;
            ++pos_;
            while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
        }
        std::string text = s_.substr(b, pos_ - b);
        if (!isFloat) {
            std::int64_t v = 0;
            auto r = std::from_chars(text.data(), text.data() + text.size(), v);
            if (r.ec == std::errc() && v <= std::numeric_limits<std::int32_t>::max()) {
                t.kind = Token::Kind::Int;
                t.intValue = std::int32_t(v);
                return;
            }
        }
        if (text[0] == '.') text.insert(text.begin(), '0');
        if (text.back() == '.') text.push_back('0');
        double d = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), d);
        if (r.ec == std::errc::result_out_of_range) d = std::numeric_limits<float>::infinity();
        t.kind = Token::Kind::Float;
        t.floatValue = float(d);
    }
    void hexNumber(Token& t) {
        std::size_t b = ++pos_;
        while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        if (pos_ == b) fail("Script error: '$' must be followed by hexadecimal digits");
        std::uint64_t v = 0;
        for (std::size_t i = b; i < pos_; ++i) {
            char c = s_[i];
            int d = isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
            v = ((v << 4) | std::uint64_t(d)) & 0xFFFFFFFFull;
        }
        t.kind = Token::Kind::Int;
        t.intValue = std::int32_t(std::uint32_t(v));
    }
    void op(Token& t) {
        static const char* twoChar[] = {"==", "!=", "<>", "<=", ">=", "&&", "||", "++"};
        t.kind = Token::Kind::Op;
        for (const char* o : twoChar) {
            if (s_[pos_] == o[0] && peek(1) == o[1]) {
                t.text = o;
                pos_ += 2;
                return;
            }
        }
        static const std::string single = "=<>+-*/%!?:.,(){}";
        if (single.find(s_[pos_]) == std::string::npos) {
            unsigned char c = static_cast<unsigned char>(s_[pos_]);
            fail(c >= 32 && c < 127 ? std::string("Script error: unexpected character '") + char(c) + "'"
                                    : "Script error: unexpected character (code " + std::to_string(c) + ")");
        }
        t.text = std::string(1, s_[pos_]);
        ++pos_;
    }

    const std::string& s_;
    std::string file_;
    std::size_t pos_ = 0;
    std::size_t lineStart_ = 0;
    int line_ = 1;
};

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
        if (isKeyword("try") || isKeyword("catch")) fail("Script error: try/catch is not supported");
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
        skipNewlines();
        while (!isOp("}")) {
            if (atEnd()) fail("Script error: missing '}' at the end of function " + def->name);
            Nest nest(*this);
            parseStatementInto(def->body);
            endOfStatement();
        }
        next();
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
    Lexer lexer(text, file);
    Parser parser(lexer.run(), file, &program);
    parser.parseProgram();
    return program;
}

ExprPtr parseExpression(const std::string& text, const std::string& file, int line) {
    try {
        Program scratch;
        Lexer lexer(text, file);
        Parser parser(lexer.run(), file, &scratch);
        return parser.parseSingleExpression();
    } catch (const ScriptError& e) {
        throw ScriptError(e.message() + " in the expression \"" + text + "\"", file, line);
    }
}

}  // namespace avs
