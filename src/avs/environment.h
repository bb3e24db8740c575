#pragma once
// The evaluator: variable tables, the function table (script functions, built-in filters and
// registered source functions), AviSynth's call rules (overloads, named arguments, the implicit
// `last`), Import relative to the importing script's folder.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QFileInfo;

#include "avs/script.h"
#include "avs/value.h"

namespace avs {

class Environment;

// Arguments bound to a built-in's parameters (Undefined where an optional one was not given;
// an Array for a repeated parameter).
class CallArgs {
public:
    CallArgs(Environment& env, std::string function, std::vector<Value> values)
        : env_(env), function_(std::move(function)), values_(std::move(values)) {}
    Environment& env() const { return env_; }
    const std::string& function() const { return function_; }
    std::size_t size() const { return values_.size(); }
    const Value& operator[](std::size_t i) const { return values_.at(i); }
    bool has(std::size_t i) const { return i < values_.size() && values_[i].defined(); }
    const ClipPtr& clip(std::size_t i) const { return values_.at(i).asClip(); }
    int getInt(std::size_t i, int fallback) const { return has(i) ? values_[i].asInt() : fallback; }
    float getFloat(std::size_t i, float fallback) const { return has(i) ? values_[i].asFloat() : fallback; }
    bool getBool(std::size_t i, bool fallback) const { return has(i) ? values_[i].asBool() : fallback; }
    std::string getString(std::size_t i, const std::string& fallback) const {
        return has(i) ? values_[i].asString() : fallback;
    }
    // A file named by argument I, resolved against the folder of the script being evaluated.
    std::string path(std::size_t i) const;

private:
    Environment& env_;
    std::string function_;
    std::vector<Value> values_;
};

using BuiltinFunction = std::function<Value(CallArgs&)>;

// Functions every new Environment knows besides the built-in filters, e.g. a source filter that
// lives in another module ("MPEG2Source"). SIGNATURE uses AviSynth's notation: c clip, i int,
// f float, s string, b bool, . any; "[name]t" an optional named parameter; '+' / '*' after a type
// one or more / zero or more repetitions. Later registrations win over earlier ones.
// The function reads its arguments from CallArgs (a.path(0) resolves a file name against the
// script's folder) and returns Value(ClipPtr) or throws avs::Error with AviSynth's wording.
// For MPEG2Dec3's source the signature is
//   "[d2v]s[cpu]i[idct]i[iPP]b[moderate_h]i[moderate_v]i[showQ]b[fastMC]b[cpu2]s[info]i[upConv]b[i420]b[iCC]b"
// and the clip reports parity() true for top-field-first material.
void registerSourceFunction(const std::string& name, const std::string& signature, BuiltinFunction function);

struct EnvironmentOptions {
    EnvironmentOptions(bool fileAccess = true, long evaluationSteps = 0)  // {false, 20000} in tests
        : allowFileAccess(fileAccess), maxEvaluationSteps(evaluationSteps) {}
    bool allowFileAccess = true;  // false: Import and source filters fail (fuzzing)
    long maxEvaluationSteps = 0;  // 0: no limit; otherwise evaluation fails after that many steps
    // With file access off, Import may still read the script packages inside this folder (fuzzing .avsi).
    std::string importFolder;
};

class Environment : public std::enable_shared_from_this<Environment> {
public:
    static std::shared_ptr<Environment> create(const EnvironmentOptions& options = {});
    ~Environment();

    void addFunction(const std::string& name, const std::string& signature, BuiltinFunction function);

    // Evaluates a script file as AviSynth opens one (an Import into the top-level scope).
    Value evaluateFile(const std::string& path);
    // Evaluates script text; DIRECTORY is where relative paths point.
    Value evaluateText(const std::string& text, const std::string& fileName, const std::string& directory);

    // Run-time evaluation of an expression (ConditionalFilter): `last` and `current_frame` are
    // set in a fresh scope below the globals.
    Value evaluateRuntime(const Expr& expr, const ClipPtr& last, int currentFrame);
    // The same for statements (ScriptClip): `current_frame` is also set as a global, as AviSynth
    // does, so functions called from them see it.
    Value evaluateRuntime(const std::vector<Stmt>& statements, const ClipPtr& last, int currentFrame);

    std::string resolvePath(const std::string& path) const;
    bool fileAccessAllowed() const { return options_.allowFileAccess; }
    const std::string& currentFile() const { return fileStack_.back(); }
    int memoryMaxMB() const { return memoryMax_; }
    void setMemoryMaxMB(int mb) { memoryMax_ = mb; }

    // Variables of the global table.
    void setGlobal(const std::string& name, Value v);
    // A variable as seen from the scope being evaluated (Undefined when there is none).
    Value variable(const std::string& name) const;

    Value importFile(const std::string& path);
    bool insideImportFolder(const QFileInfo& file) const;
    // Evaluates TEXT in the scope being evaluated (Eval): its variables and functions stay
    // visible; NAME stands for the text in error messages.
    Value evaluateHere(const std::string& text, const std::string& name);

    // True when the last statement the evaluation ran was an assignment (the usual reason for a
    // script without a clip value).
    bool endedInAssignment() const { return lastWasAssignment_; }

private:
    explicit Environment(const EnvironmentOptions& options);
    struct Scope;
    struct Candidate;
    class DepthGuard;

    Value runProgram(const Program& program, const std::string& directory);
    Value runBlock(const std::vector<Stmt>& block, bool& returned);
    Value eval(const Expr& e);
    Value evalIdentifier(const Expr& e);
    Value evalCall(const Expr& e);
    Value evalChain(const Expr& e);
    Value evalCompare(const Expr& e);
    Value evalLogical(const Expr& e);
    Value evalUnary(const Expr& e);
    Value evalTernary(const Expr& e);
    Value invoke(const std::string& name, std::vector<Value> positional,
                 std::vector<std::pair<std::string, Value>> named, bool mayInsertLast, bool* userCalled);
    Value callUser(const FunctionDef& def, std::vector<Value> bound);
    bool lookupVariable(const std::string& lowerName, Value& out) const;
    void setVariable(const std::string& lowerName, Value v);
    bool functionExists(const std::string& lowerName) const;
    std::string resolveFunctionName(const std::string& lowerName) const;  // empty: no such function
    Value runTry(const Stmt& s, bool& returned);
    std::vector<Candidate> candidates(const std::string& lowerName) const;

    EnvironmentOptions options_;
    std::unique_ptr<Scope> globals_;
    Scope* scope_ = nullptr;
    std::vector<FunctionDefPtr> userFunctions_;       // newest last
    std::vector<std::shared_ptr<Program>> programs_;  // keeps function bodies and run-time expressions alive
    struct Builtin;
    std::unordered_map<std::string, std::vector<std::shared_ptr<Builtin>>> builtins_;
    std::vector<std::string> dirStack_;
    std::vector<std::string> fileStack_;
    std::vector<std::string> importStack_;          // files being imported, against import cycles
    const FunctionDef* currentFunction_ = nullptr;  // the user function being run, named in errors
    int depth_ = 0;
    long steps_ = 0;
    bool lastWasAssignment_ = false;
    int memoryMax_ = 0;
};

// True for the functions of well-known Windows plug-ins and script packages this program does not
// have (QTGMC, MVTools ...), and those named by LoadVirtualDubPlugin; LOWERNAME in lower case.
bool isWindowsOnlyFunction(const std::string& lowerName);

// Registers every built-in function of the engine into ENV (called by Environment::create).
void registerCoreFunctions(Environment& env);
void registerFilterFunctions(Environment& env);
void registerResizeFunctions(Environment& env);
void registerSourceFunctions(Environment& env);
void registerExternalFunctions(Environment& env);
void registerScriptFunctions(Environment& env);
void registerPluginFunctions(Environment& env);
void registerLavfiPlugins(Environment& env);
void registerBuiltinFilters(Environment& env);

}  // namespace avs
