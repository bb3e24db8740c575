#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <utility>

#include "avs/binding.h"
#include "avs/environment.h"
#include "avs/splice.h"
#include "platform/files.h"

namespace avs {

namespace {

constexpr int kMaxDepth = 400;
constexpr std::size_t kMaxStringLength = 16u << 20;  // nested calls and imports; keeps the C++ stack safe

// Script text as UTF-8: scripts written on Windows are in the ANSI code page.
std::string readFileText(const std::string& path) {
    // Scripts are small; a folder, a FIFO (which would wait for a writer) or an endless device is
    // refused before it is opened.
    QByteArray data;
    QString why;
    if (!enc::readRegularFile(QString::fromStdString(path), 64 * enc::kMegabyte, QStringLiteral("script"),
                              data, &why))
        throw Error("Import: " + why.toStdString());
    std::string bytes = data.toStdString();
    if (bytes.size() >= 2 &&
        ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
        return bytes;  // UTF-16: the parser reports it
    return enc::decodeOutsideText(QByteArray::fromStdString(bytes)).toUtf8().toStdString();
}

bool equalsNoCase(const std::string& a, const std::string& b) { return lowerAscii(a) == lowerAscii(b); }

}  // namespace

struct Environment::Scope {
    std::unordered_map<std::string, Value> vars;
    Scope* parent = nullptr;
};

struct Environment::Builtin {
    std::string name;
    std::vector<ParamInfo> params;
    BuiltinFunction function;
};

struct Environment::Candidate {
    FunctionDefPtr user;
    std::shared_ptr<Builtin> builtin;
    std::vector<ParamInfo> params;
};

class Environment::DepthGuard {
public:
    explicit DepthGuard(Environment& env) : env_(env) {
        if (++env_.depth_ > kMaxDepth) {
            --env_.depth_;
            const FunctionDef* function = env_.currentFunction_;
            throw RecursionTooDeep("Script error: recursion too deep" +
                                   (function ? " in function " + function->name : std::string()));
        }
    }
    ~DepthGuard() { --env_.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    Environment& env_;
};

namespace {
struct SourceRegistration {
    std::string name;
    std::string signature;
    BuiltinFunction function;
};
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::vector<SourceRegistration>& sourceRegistry() {
    static std::vector<SourceRegistration> r;
    return r;
}
}  // namespace

void registerSourceFunction(const std::string& name, const std::string& signature, BuiltinFunction function) {
    std::lock_guard lock(registryMutex());
    sourceRegistry().push_back({name, signature, std::move(function)});
}

std::string CallArgs::path(std::size_t i) const {
    if (!env_.fileAccessAllowed()) throw Error(function_ + ": file access is disabled");
    return env_.resolvePath(values_.at(i).asString());
}

Environment::Environment(const EnvironmentOptions& options)
    : options_(options), globals_(std::make_unique<Scope>()) {
    scope_ = globals_.get();
    globals_->vars["true"] = Value(true);
    globals_->vars["false"] = Value(false);
    globals_->vars["yes"] = Value(true);
    globals_->vars["no"] = Value(false);
    dirStack_.push_back(QDir::currentPath().toStdString());
    fileStack_.push_back("script");
}

Environment::~Environment() = default;

std::shared_ptr<Environment> Environment::create(const EnvironmentOptions& options) {
    std::shared_ptr<Environment> env(new Environment(options));
    registerCoreFunctions(*env);
    registerFilterFunctions(*env);
    registerResizeFunctions(*env);
    registerSourceFunctions(*env);
    registerExternalFunctions(*env);
    registerScriptFunctions(*env);
    registerPluginFunctions(*env);
    registerLavfiPlugins(*env);
    registerBuiltinFilters(*env);
    std::lock_guard lock(registryMutex());
    for (const auto& r : sourceRegistry()) env->addFunction(r.name, r.signature, r.function);
    return env;
}

void Environment::addFunction(const std::string& name, const std::string& signature,
                              BuiltinFunction function) {
    auto b = std::make_shared<Builtin>();
    b->name = name;
    b->params = parseSignature(signature);
    b->function = std::move(function);
    builtins_[lowerAscii(name)].insert(builtins_[lowerAscii(name)].begin(), std::move(b));
}

Value Environment::variable(const std::string& name) const {
    Value v;
    lookupVariable(lowerAscii(name), v);
    return v;
}

void Environment::setGlobal(const std::string& name, Value v) {
    globals_->vars[lowerAscii(name)] = std::move(v);
}

std::string Environment::resolvePath(const std::string& path) const {
    QString p = QString::fromUtf8(path.c_str());
    QString full = QFileInfo(p).isAbsolute() ? p : QDir(QString::fromStdString(dirStack_.back())).filePath(p);
    // A relative path written on Windows ("subs\film.srt") names the same file here.
    if (!QFileInfo::exists(full) && p.contains(QLatin1Char('\\')) && !QFileInfo(p).isAbsolute()) {
        QString alt = QDir(QString::fromStdString(dirStack_.back()))
                          .filePath(QString(p).replace(QLatin1Char('\\'), QLatin1Char('/')));
        if (QFileInfo::exists(alt)) full = alt;
    }
    return full.toUtf8().toStdString();
}

Value Environment::evaluateFile(const std::string& path) {
    // The main script runs in its own top-level scope below the globals.
    Scope top;
    top.parent = globals_.get();
    Scope* saved = scope_;
    scope_ = &top;
    try {
        Value v = importFile(path);
        scope_ = saved;
        return v;
    } catch (...) {
        scope_ = saved;
        throw;
    }
}

Value Environment::evaluateText(const std::string& text, const std::string& fileName,
                                const std::string& directory) {
    Scope top;
    top.parent = globals_.get();
    Scope* saved = scope_;
    scope_ = &top;
    try {
        auto program = std::make_shared<Program>(parseScript(text, fileName));
        programs_.push_back(program);
        fileStack_.push_back(fileName);
        Value v;
        try {
            v = runProgram(*program, directory);
        } catch (...) {
            fileStack_.pop_back();
            throw;
        }
        fileStack_.pop_back();
        scope_ = saved;
        return v;
    } catch (...) {
        scope_ = saved;
        throw;
    }
}

bool Environment::insideImportFolder(const QFileInfo& file) const {
    if (options_.importFolder.empty() || !file.exists()) return false;
    const QString folder = QFileInfo(QString::fromStdString(options_.importFolder)).canonicalFilePath();
    return !folder.isEmpty() && file.canonicalFilePath().startsWith(folder + QLatin1Char('/'));
}

Value Environment::importFile(const std::string& path) {
    DepthGuard guard(*this);
    std::string full = resolvePath(path);
    const QFileInfo info(QString::fromStdString(full));
    if (!options_.allowFileAccess && !insideImportFolder(info))
        throw Error("Import: file access is disabled");
    if (!info.exists()) {
        // Scripts written on Windows import from their own drives ("C:\Program Files\...").
        const bool windowsPath = path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
        throw Error("Import: \"" + path + "\" " +
                    (windowsPath ? "is a Windows path that does not exist here" : "does not exist"));
    }
    const std::string canonical = info.canonicalFilePath().toStdString();
    for (const std::string& open : importStack_)
        if (open == canonical)
            throw Error("Import: \"" + path + "\" imports itself (through the files it imports)");
    std::string text = readFileText(full);
    auto program = std::make_shared<Program>(parseScript(text, full));
    programs_.push_back(program);
    fileStack_.push_back(full);
    importStack_.push_back(canonical);
    try {
        Value v = runProgram(*program, info.absolutePath().toStdString());
        fileStack_.pop_back();
        importStack_.pop_back();
        return v;
    } catch (...) {
        fileStack_.pop_back();
        importStack_.pop_back();
        throw;
    }
}

Value Environment::evaluateHere(const std::string& text, const std::string& name) {
    DepthGuard guard(*this);
    auto program = std::make_shared<Program>(parseScript(text, name));
    programs_.push_back(program);
    return runProgram(*program, dirStack_.empty() ? std::string() : dirStack_.back());
}

Value Environment::runProgram(const Program& program, const std::string& directory) {
    for (const auto& f : program.functions) userFunctions_.push_back(f);
    dirStack_.push_back(directory);
    try {
        bool returned = false;
        Value v = runBlock(program.statements, returned);
        dirStack_.pop_back();
        return v;
    } catch (...) {
        dirStack_.pop_back();
        throw;
    }
}

Value Environment::runBlock(const std::vector<Stmt>& block, bool& returned) {
    Value result;
    for (const Stmt& s : block) {
        try {
            switch (s.kind) {
            case Stmt::Kind::Expression:
                result = eval(*s.expr);
                if (result.isClip()) setVariable("last", result);
                break;
            case Stmt::Kind::Assign:
                setVariable(s.name, eval(*s.expr));
                result = Value();
                break;
            case Stmt::Kind::GlobalAssign:
                globals_->vars[s.name] = eval(*s.expr);
                result = Value();
                break;
            case Stmt::Kind::Return:
                result = eval(*s.expr);
                returned = true;
                lastWasAssignment_ = false;
                return result;
            case Stmt::Kind::Try:
                result = runTry(s, returned);
                if (returned) return result;
                break;
            }
            lastWasAssignment_ = s.kind != Stmt::Kind::Expression;
        } catch (const ScriptError&) {
            throw;
        } catch (const RecursionTooDeep& e) {
            throw ScriptError(e.what(), currentFile(), s.line, ScriptError::Trace::OneLine);
        } catch (const Error& e) {
            throw ScriptError(e.what(), currentFile(), s.line);
        } catch (const std::bad_alloc&) {
            throw ScriptError("Out of memory", currentFile(), s.line);
        }
    }
    return result;
}

// try { ... } catch (name) { ... }: an error in the tried block runs the catch block with NAME set to
// the error's text. Calls nested too deep are not caught: the script could not recover from them.
Value Environment::runTry(const Stmt& s, bool& returned) {
    Scope* savedScope = scope_;
    const FunctionDef* savedFunction = currentFunction_;
    const std::size_t files = fileStack_.size(), dirs = dirStack_.size(), imports = importStack_.size();
    std::string message;
    try {
        return runBlock(s.body, returned);
    } catch (const ScriptError& e) {
        if (std::string(e.what()).find("recursion too deep") != std::string::npos) throw;
        message = e.message();
    } catch (const RecursionTooDeep&) {
        throw;
    } catch (const Error& e) {
        message = e.what();
    }
    scope_ = savedScope;
    currentFunction_ = savedFunction;
    fileStack_.resize(files);
    dirStack_.resize(dirs);
    importStack_.resize(imports);
    setVariable(s.name, Value(message));
    return runBlock(s.handler, returned);
}

bool Environment::lookupVariable(const std::string& lowerName, Value& out) const {
    for (const Scope* s = scope_; s; s = s->parent) {
        auto it = s->vars.find(lowerName);
        if (it != s->vars.end()) {
            out = it->second;
            return true;
        }
    }
    return false;
}

void Environment::setVariable(const std::string& lowerName, Value v) {
    scope_->vars[lowerName] = std::move(v);
}

bool Environment::functionExists(const std::string& lowerName) const {
    if (builtins_.count(lowerName)) return true;
    for (const auto& f : userFunctions_)
        if (lowerAscii(f->name) == lowerName) return true;
    return false;
}

// AviSynth also registers a plug-in's functions as "plugin_function" (DGDecode_MPEG2Source): such a
// name is the function after the prefix when there is no function of the full name.
std::string Environment::resolveFunctionName(const std::string& lowerName) const {
    if (functionExists(lowerName)) return lowerName;
    for (std::size_t cut = lowerName.find('_', 1); cut != std::string::npos;
         cut = lowerName.find('_', cut + 1)) {
        const std::string rest = lowerName.substr(cut + 1);
        if (!rest.empty() && functionExists(rest)) return rest;
    }
    return {};
}

std::vector<Environment::Candidate> Environment::candidates(const std::string& lowerName) const {
    std::vector<Candidate> out;
    for (auto it = userFunctions_.rbegin(); it != userFunctions_.rend(); ++it) {
        if (lowerAscii((*it)->name) != lowerName) continue;
        Candidate c;
        c.user = *it;
        for (const Param& p : (*it)->params) c.params.push_back({p.type, p.name, p.optional, 0});
        out.push_back(std::move(c));
    }
    auto b = builtins_.find(lowerName);
    if (b != builtins_.end()) {
        for (const auto& f : b->second) {
            Candidate c;
            c.builtin = f;
            c.params = f->params;
            out.push_back(std::move(c));
        }
    }
    return out;
}

Value Environment::eval(const Expr& e) {
    DepthGuard guard(*this);
    if (options_.maxEvaluationSteps > 0 && ++steps_ > options_.maxEvaluationSteps)
        throw Error("Script error: the evaluation takes too many steps");
    switch (e.kind) {
    case Expr::Kind::Literal: return e.literal;
    case Expr::Kind::Identifier: return evalIdentifier(e);
    case Expr::Kind::Call: return evalCall(e);
    case Expr::Kind::Unary: return evalUnary(e);
    case Expr::Kind::Chain: return evalChain(e);
    case Expr::Kind::Compare: return evalCompare(e);
    case Expr::Kind::Logical: return evalLogical(e);
    case Expr::Kind::Ternary: return evalTernary(e);
    }
    return Value();
}

Value Environment::evalIdentifier(const Expr& e) {
    std::string name = lowerAscii(e.name);
    Value v;
    if (lookupVariable(name, v)) return v;
    if (name == "last") return Value();  // every scope has a `last`, undefined until a clip is set
    if (!resolveFunctionName(name).empty() || isWindowsOnlyFunction(name)) {
        bool user = false;
        return invoke(e.name, {}, {}, true, &user);
    }
    throw Error("I don't know what '" + e.name + "' means");
}

Value Environment::evalCall(const Expr& e) {
    std::vector<Value> positional;
    std::vector<std::pair<std::string, Value>> named;
    if (e.receiver) positional.push_back(eval(*e.receiver));
    for (const Arg& a : e.args) {
        if (a.name.empty())
            positional.push_back(eval(*a.value));
        else
            named.emplace_back(a.name, eval(*a.value));
    }
    bool user = false;
    try {
        return invoke(e.name, std::move(positional), std::move(named), !e.receiver, &user);
    } catch (const ScriptError& inner) {
        if (user || lowerAscii(e.name) == "import") throw ScriptError(inner, currentFile(), e.line);
        throw;
    } catch (const RecursionTooDeep& err) {
        throw ScriptError(err.what(), currentFile(), e.line, ScriptError::Trace::OneLine);
    } catch (const Error& err) {
        throw ScriptError(err.what(), currentFile(), e.line);
    }
}

Value Environment::invoke(const std::string& name, std::vector<Value> positional,
                          std::vector<std::pair<std::string, Value>> named, bool mayInsertLast,
                          bool* userCalled) {
    const std::string lower = resolveFunctionName(lowerAscii(name));
    std::vector<Candidate> cands = lower.empty() ? std::vector<Candidate>() : candidates(lower);
    if (cands.empty()) {
        if (isWindowsOnlyFunction(lowerAscii(name)))
            throw Error("Script error: " + name + " is a Windows plug-in that this program does not have");
        throw Error("Script error: there is no function named '" + name + "'");
    }

    auto tryAll = [&](const std::vector<Value>& pos, Value& result) -> bool {
        for (bool relaxed : {false, true}) {
            for (const Candidate& c : cands) {
                std::vector<Value> bound;
                if (bindArguments(c.params, pos, named, relaxed, false, bound).result != BindResult::Ok)
                    continue;
                if (c.user) {
                    *userCalled = true;
                    result = callUser(*c.user, std::move(bound));
                } else {
                    CallArgs args(*this, c.builtin->name, std::move(bound));
                    result = c.builtin->function(args);
                }
                return true;
            }
        }
        return false;
    };

    Value result;
    if (tryAll(positional, result)) return result;
    Value last;
    std::vector<Value> withLast;
    if (mayInsertLast && lookupVariable("last", last) && last.isClip()) {
        withLast.push_back(last);
        withLast.insert(withLast.end(), positional.begin(), positional.end());
        if (tryAll(withLast, result)) return result;
    }
    // Explain a failure caused by a named argument when the positional part would fit.
    for (const auto* pos : {&positional, &withLast}) {
        for (const Candidate& c : cands) {
            std::vector<Value> bound;
            if (bindArguments(c.params, *pos, named, true, true, bound).result != BindResult::Ok) continue;
            BindOutcome o = bindArguments(c.params, *pos, named, true, false, bound);
            if (o.result == BindResult::UnknownName)
                throw Error("Script error: " + name + " does not have a named argument \"" + o.detail + "\"");
            if (o.result == BindResult::Duplicate)
                throw Error("Script error: the argument \"" + o.detail + "\" of " + name + " is given twice");
            if (o.result == BindResult::WrongType)
                throw Error("Script error: the argument \"" + o.detail + "\" of " + name +
                            " has the wrong type");
        }
    }
    throw Error("Script error: Invalid arguments to function '" + name + "'");
}

Value Environment::callUser(const FunctionDef& def, std::vector<Value> bound) {
    DepthGuard guard(*this);
    Scope local;
    local.parent = globals_.get();
    for (std::size_t i = 0; i < def.params.size(); ++i) local.vars[def.params[i].name] = bound[i];
    Scope* saved = scope_;
    const FunctionDef* savedFunction = currentFunction_;
    scope_ = &local;
    currentFunction_ = &def;
    fileStack_.push_back(def.file);
    try {
        bool returned = false;
        Value v = runBlock(def.body, returned);
        scope_ = saved;
        currentFunction_ = savedFunction;
        fileStack_.pop_back();
        return v;
    } catch (...) {
        scope_ = saved;
        currentFunction_ = savedFunction;
        fileStack_.pop_back();
        throw;
    }
}

namespace {

std::int32_t wrapInt(std::int64_t v) { return std::int32_t(std::uint32_t(std::uint64_t(v))); }

Value arithmetic(const std::string& op, const Value& a, const Value& b) {
    if (op == "++") {
        if (a.isClip() && b.isClip()) return Value(spliceClips(a.asClip(), b.asClip(), true));
        throw Error("Evaluate: operands of '++' must be clips");
    }
    if (op == "+") {
        if (a.isClip() && b.isClip()) return Value(spliceClips(a.asClip(), b.asClip(), false));
        if (a.isString() && b.isString()) {
            if (a.asString().size() + b.asString().size() > kMaxStringLength)
                throw Error("Evaluate: string too long");
            return Value(a.asString() + b.asString());
        }
    }
    if (!a.isNumber() || !b.isNumber()) {
        if (op == "+") throw Error("Evaluate: operands of '+' must be numeric, strings or clips");
        throw Error("Evaluate: operands of '" + op + "' must be numeric");
    }
    if (a.isInt() && b.isInt()) {
        std::int64_t x = a.asInt(), y = b.asInt();
        if (op == "+") return Value(wrapInt(x + y));
        if (op == "-") return Value(wrapInt(x - y));
        if (op == "*") return Value(wrapInt(x * y));
        if (y == 0) throw Error("Evaluate: division by zero");
        if (op == "/") return Value(wrapInt(x / y));
        return Value(wrapInt(x % y));
    }
    float x = a.asFloat(), y = b.asFloat();
    if (op == "+") return Value(x + y);
    if (op == "-") return Value(x - y);
    if (op == "*") return Value(x * y);
    if (op == "/") return Value(x / y);
    return Value(std::fmod(x, y));
}

bool compareValues(const std::string& op, const Value& a, const Value& b) {
    bool eq = op == "==";
    bool ne = op == "!=" || op == "<>";
    if (eq || ne) {
        bool same;
        if (a.isNumber() && b.isNumber())
            same = (a.isInt() && b.isInt()) ? a.asInt() == b.asInt() : a.asFloat() == b.asFloat();
        else if (a.isBool() && b.isBool())
            same = a.asBool() == b.asBool();
        else if (a.isString() && b.isString())
            same = equalsNoCase(a.asString(), b.asString());
        else if (a.isClip() && b.isClip())
            same = a.asClip() == b.asClip();
        else
            throw Error("Evaluate: operands of '" + op + "' have different types (" + a.typeName() + ", " +
                        b.typeName() + ")");
        return eq ? same : !same;
    }
    int c;
    if (a.isNumber() && b.isNumber()) {
        if (a.isInt() && b.isInt())
            c = a.asInt() < b.asInt() ? -1 : (a.asInt() > b.asInt() ? 1 : 0);
        else
            c = a.asFloat() < b.asFloat() ? -1 : (a.asFloat() > b.asFloat() ? 1 : 0);
    } else if (a.isString() && b.isString()) {
        c = lowerAscii(a.asString()).compare(lowerAscii(b.asString()));
    } else {
        throw Error("Evaluate: operands of '" + op + "' must be numbers or strings");
    }
    if (op == "<") return c < 0;
    if (op == ">") return c > 0;
    if (op == "<=") return c <= 0;
    return c >= 0;
}

}  // namespace

Value Environment::evalChain(const Expr& e) {
    Value acc = eval(*e.operands[0]);
    for (std::size_t i = 1; i < e.operands.size(); ++i)
        acc = arithmetic(e.ops[i - 1], acc, eval(*e.operands[i]));
    return acc;
}

Value Environment::evalCompare(const Expr& e) {
    Value left = eval(*e.operands[0]);
    for (std::size_t i = 1; i < e.operands.size(); ++i) {
        Value right = eval(*e.operands[i]);
        if (!compareValues(e.ops[i - 1], left, right)) return Value(false);
        left = std::move(right);
    }
    return Value(true);
}

Value Environment::evalLogical(const Expr& e) {
    bool isOr = e.ops[0] == "||";
    for (const auto& operand : e.operands) {
        Value v = eval(*operand);
        if (!v.isBool())
            throw Error(std::string("Evaluate: operands of '") + (isOr ? "||" : "&&") + "' must be boolean");
        if (v.asBool() == isOr) return Value(isOr);
    }
    return Value(!isOr);
}

Value Environment::evalUnary(const Expr& e) {
    Value v = eval(*e.operands[0]);
    const std::string& op = e.ops[0];
    if (op == "!") {
        if (!v.isBool()) throw Error("Evaluate: operand of '!' must be boolean");
        return Value(!v.asBool());
    }
    if (!v.isNumber()) throw Error("Evaluate: operand of unary '" + op + "' must be numeric");
    if (op == "+") return v;
    if (v.isInt()) return Value(wrapInt(-std::int64_t(v.asInt())));
    return Value(-v.asFloat());
}

Value Environment::evalTernary(const Expr& e) {
    Value c = eval(*e.operands[0]);
    if (!c.isBool()) throw Error("Evaluate: left of '?' must be boolean");
    return eval(*e.operands[c.asBool() ? 1 : 2]);
}

Value Environment::evaluateRuntime(const Expr& expr, const ClipPtr& last, int currentFrame) {
    Scope local;
    local.parent = globals_.get();
    local.vars["last"] = Value(last);
    local.vars["current_frame"] = Value(std::int32_t(currentFrame));
    Scope* saved = scope_;
    scope_ = &local;
    // Each frame's evaluation has the whole step budget: a long film never runs out of it.
    const long savedSteps = std::exchange(steps_, 0);
    try {
        Value v = eval(expr);
        scope_ = saved;
        steps_ = savedSteps;
        return v;
    } catch (...) {
        scope_ = saved;
        steps_ = savedSteps;
        throw;
    }
}

Value Environment::evaluateRuntime(const std::vector<Stmt>& statements, const ClipPtr& last,
                                   int currentFrame) {
    Scope local;
    local.parent = globals_.get();
    local.vars["last"] = Value(last);
    globals_->vars["current_frame"] = Value(std::int32_t(currentFrame));
    Scope* saved = scope_;
    scope_ = &local;
    try {
        bool returned = false;
        Value v = runBlock(statements, returned);
        scope_ = saved;
        return v;
    } catch (...) {
        scope_ = saved;
        throw;
    }
}

}  // namespace avs
