#pragma once
// Syntax of the script language: tokens, syntax tree and the parser (AviSynth 2.5/2.6 rules:
// names without regard to case, '#', '/* */' and nestable '[* *]' comments, backslash line
// continuation at either end of a line, "..." and """...""" strings without escapes, $hex
// integers, functions hoisted at parse time).
#include <memory>
#include <string>
#include <vector>

#include "avs/value.h"

namespace avs {

// An error with the place it happened: what() is the message followed by one
// "(file, line N)" line per level (innermost first), like AviSynth's error text. A OneLine error
// keeps its single place on the message's line and gets no further levels: a recursion too deep
// would otherwise list hundreds of identical calls.
class ScriptError : public Error {
public:
    enum class Trace { Levels, OneLine };
    ScriptError(const std::string& message, const std::string& file, int line, Trace trace = Trace::Levels);
    ScriptError(const ScriptError& inner, const std::string& file, int line);  // adds a level
    const std::string& message() const { return message_; }
    const std::string& file() const { return file_; }
    int line() const { return line_; }

private:
    ScriptError(const ScriptError& inner, std::vector<std::string> levels);

    std::string message_;
    std::string file_;
    int line_ = 0;
    Trace trace_ = Trace::Levels;
    std::vector<std::string> levels_;  // "(file, line N)", innermost call first
};

// Calls nested deeper than the engine allows (a function that never stops calling itself).
class RecursionTooDeep : public Error {
public:
    using Error::Error;
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Arg {
    std::string name;  // lower case; empty for a positional argument
    ExprPtr value;
};

struct Expr {
    enum class Kind { Literal, Identifier, Call, Unary, Chain, Compare, Logical, Ternary };
    Kind kind = Kind::Literal;
    int line = 0;
    Value literal;
    std::string name;  // identifier or function name as written
    ExprPtr receiver;  // dot call: the value before the dot
    std::vector<Arg> args;
    bool hasParens = false;
    std::vector<ExprPtr> operands;  // unary: 1; chain/compare/logical: n; ternary: 3
    std::vector<std::string> ops;   // between operands (n-1), or the unary operator
};

struct Stmt {
    enum class Kind { Expression, Assign, GlobalAssign, Return, Try };
    Kind kind = Kind::Expression;
    int line = 0;
    std::string name;  // assigned variable (lower case); for Try the catch block's error variable
    ExprPtr expr;
    std::vector<Stmt> body;     // Try: the statements tried
    std::vector<Stmt> handler;  // Try: the catch block, run with NAME set to the error's message
};

struct Param {
    char type = '.';   // c clip, i int, f float, s string, b bool, . any
    std::string name;  // lower case
    bool optional = false;
};

struct FunctionDef {
    std::string name;
    std::vector<Param> params;
    std::vector<Stmt> body;
    std::string file;
    int line = 0;
};
using FunctionDefPtr = std::shared_ptr<const FunctionDef>;

struct Program {
    std::string file;
    std::vector<Stmt> statements;
    std::vector<FunctionDefPtr> functions;  // in the order written
};

// Parses a whole script; FILE names it in error messages. Throws ScriptError.
Program parseScript(const std::string& text, const std::string& file);
// Parses a single expression (run-time conditions of ConditionalFilter).
ExprPtr parseExpression(const std::string& text, const std::string& file, int line);

std::string lowerAscii(std::string s);

}  // namespace avs
