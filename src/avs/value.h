#pragma once
// Values of the script language: undefined, bool, int (32-bit), float (single precision, as in
// AviSynth 2.5), string, clip; arrays only carry repeated arguments to built-in functions.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "avs/clip.h"

namespace avs {

class Value;
using ValueArray = std::vector<Value>;

class Value {
public:
    enum class Type { Undefined, Bool, Int, Float, String, Clip, Array };

    Value() = default;
    explicit Value(bool b) : v_(b) {}
    explicit Value(std::int32_t i) : v_(i) {}
    explicit Value(float f) : v_(f) {}
    explicit Value(std::string s) : v_(std::move(s)) {}
    explicit Value(ClipPtr c) : v_(std::move(c)) {}
    explicit Value(ValueArray a) : v_(std::make_shared<ValueArray>(std::move(a))) {}

    Type type() const { return Type(v_.index()); }
    bool defined() const { return type() != Type::Undefined; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int; }
    bool isFloat() const { return type() == Type::Float; }
    bool isNumber() const { return isInt() || isFloat(); }
    bool isString() const { return type() == Type::String; }
    bool isClip() const { return type() == Type::Clip; }
    bool isArray() const { return type() == Type::Array; }

    bool asBool() const { return std::get<bool>(v_); }
    std::int32_t asInt() const { return std::get<std::int32_t>(v_); }
    float asFloat() const { return isInt() ? float(asInt()) : std::get<float>(v_); }
    const std::string& asString() const { return std::get<std::string>(v_); }
    const ClipPtr& asClip() const { return std::get<ClipPtr>(v_); }
    const ValueArray& asArray() const { return *std::get<std::shared_ptr<ValueArray>>(v_); }

    static const char* typeName(Type t);
    const char* typeName() const { return typeName(type()); }

private:
    std::variant<std::monostate, bool, std::int32_t, float, std::string, ClipPtr, std::shared_ptr<ValueArray>>
        v_;
};

}  // namespace avs
