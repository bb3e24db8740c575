// The script language: literals, operators, statements, calls, functions, errors with lines.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>

#include "avs/avs.h"
#include "avs/environment.h"

namespace {

// A new environment for each call keeps variables and functions of one case out of the next. The
// result may be of any type, and errors leave as exceptions, located under the name t.avs.
avs::Value run(const std::string& text) {
    auto env = avs::Environment::create({false});
    return env->evaluateText(text, "t.avs", ".");
}

// Turns an exception into its text so that cases can be held in tables. The line is written only
// for a ScriptError; otherwise the caller's start value stays, so set it to something no case
// expects.
std::string errorOf(const std::string& text, int* line = nullptr) {
    try {
        run(text);
    } catch (const avs::ScriptError& e) {
        if (line) *line = e.line();
        return e.what();
    } catch (const avs::Error& e) {
        // The prefix marks an error that reached the caller without a place in the script.
        return std::string("unlocated: ") + e.what();
    }
    return "no error";
}

// The leading letter keeps types apart that would print alike: 7/2 gives i3, while a float of that
// value gives f3.000000. Floats carry six decimals because std::to_string writes them so, and the
// expected texts depend on it.
std::string describe(const avs::Value& v) {
    std::string out;
    switch (v.type()) {
    case avs::Value::Type::Int: out.append("i").append(std::to_string(v.asInt())); break;
    case avs::Value::Type::Float: out.append("f").append(std::to_string(v.asFloat())); break;
    case avs::Value::Type::Bool: out = v.asBool() ? "true" : "false"; break;
    case avs::Value::Type::String: out.append("s[").append(v.asString()).append("]"); break;
    case avs::Value::Type::Clip: out = "clip"; break;
    default: out = "undefined"; break;
    }
    return out;
}

TEST(AvsLanguage, ExpressionsAndStatementsGiveAviSynthValues) {
    // Whole numbers divide to whole numbers, and the remainder takes the sign of the left side, so
    // -5 % 3 is -2. Subtraction groups from the left: 10 - 2 - 3 is 5. 2147483648 is one more than
    // an int holds and becomes a float. A chain such as 2 < 1 < 3 needs both comparisons to hold.
    const struct {
        const char* script;
        const char* value;
    } cases[] = {
        {"7/2", "i3"},
        {"7/2.0", "f3.500000"},
        {".5", "f0.500000"},
        {"$ff", "i255"},
        {"$FF8000", "i16744448"},
        {"2147483647", "i2147483647"},
        {"2147483648", "f2147483648.000000"},
        {"-5 % 3", "i-2"},
        {"10 - 2 - 3", "i5"},
        {"3 + 4 * 2", "i11"},
        {"(3 + 4) * 2", "i14"},
        {"\"a\" == \"A\"", "true"},
        {"\"ab\" + \"cd\"", "s[abcd]"},
        {"\"C:\\dvd\\movie.d2v\"", "s[C:\\dvd\\movie.d2v]"},
        {"\"\"\"say \"hi\" \"\"\"", "s[say \"hi\" ]"},
        {"\"\"\"x\"\"\"\"\"", "s[x\"\"]"},
        {"1 < 2 < 3", "true"},
        {"2 < 1 < 3", "false"},
        {"1 <> 1", "false"},
        {"!false && (yes || no)", "true"},
        {"true ? 1 : 2", "i1"},
        {"false ? 1 : true ? 2 : 3", "i2"},
        {"0.333", "f0.333000"},
        {"x = 1 + \\\n   2\nx", "i3"},
        {"x = 1\n\n  \\ + 2\nx", "i3"},
        {"x = 1 # comment \\\n+ 2", "i2"},  // a comment hides the backslash
        {"x = 4 /* a\nb */ + 1\nx", "i5"},
        {"x = [* outer [* inner *] still *] 6\nx", "i6"},
        {"x = 1\nreturn x + 1\nx = 9\nx", "i2"},  // return stops the script
        {"x = 7\n__END__\nthis is not parsed (", "undefined"},
        {"X = 5\nx", "i5"},                                    // names ignore case
        {"true = 3\ntrue", "i3"},                              // true is a variable
        {"f(2)\nfunction f(int n) { return n * 10 }", "i20"},  // hoisted definition
        {"function g(float x)\n{\n  return x\n}\ng(3)", "f3.000000"},
        {"function h(\"opt\") { return Defined(opt) }\nh()", "false"},
        {"function h2(int \"opt\") { return Default(opt, 8) }\nh2(opt=3) + h2()", "i11"},
        {"global gv = 4\nfunction k() { return gv }\nk()", "i4"},
        {"function nolast() { return Defined(last) }\nBlankClip()\nnolast()", "false"},
        {"c = BlankClip(length=10)\nc.FrameCount", "i10"},
        {"BlankClip(length=10)\nFrameCount", "i10"},  // bare name gets last
        {"BlankClip(length=12).Trim(2,0).FrameCount()", "i10"},
        {"a = BlankClip(length=3)\nb = a + a ++ a\nb.FrameCount", "i9"},
        {"SetMemoryMax(64)", "i64"},
        {"String(2.5) + String(7)", "s[2.5000007]"},
        {"Import(\"x.avs\")", "error"},
    };
    for (const auto& c : cases) {
        // The value "error" is a marker, not a result: such a case only has to fail, with whatever
        // message.
        if (std::string(c.value) == "error") {
            EXPECT_NE(errorOf(c.script), "no error") << c.script;
            continue;
        }
        // An exception is recorded as a failure of its own case; without the handler it would end
        // the loop and hide the cases after it.
        try {
            EXPECT_EQ(describe(run(c.script)), c.value) << c.script;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.script << " -> " << e.what();
        }
    }
}

// The line is checked twice, in the exception's number and in the message text, so the two can't
// drift apart.
TEST(AvsLanguage, ErrorsNameTheLineAndTheProblem) {
    const struct {
        const char* script;
        int line;
        const char* text;
    } cases[] = {
        {"x = 1\ny = (2\n", 3, "expected ')'"},
        {"\n\nCrop(0,0,0,0)", 3, "Invalid arguments to function 'Crop'"},
        {"BlankClip()\n/* two\nlines */ Foo()", 3, "there is no function named 'Foo'"},
        {"c = BlankClip()\nc.Crop(0,0,0,0, bogus=1)", 2, "does not have a named argument \"bogus\""},
        {"BlankClip().Crop(0,0,0,0, align=true, align=false)", 1, "given twice"},
        {"BlankClip().Crop(0,0,0,0, align=3)", 1, "wrong type"},
        {"x = 1 \\ 2", 1, "can only appear at the beginning or end of a line"},
        {"function f(x) { return f(x) }\nf(1)", 1, "recursion too deep"},
        {"y = zz", 1, "I don't know what 'zz' means"},
        {"a = 1\nb = a / 0", 2, "division by zero"},
        {"x = \"open", 1, "unterminated string"},
        {"x = 1 */", 1, "unmatched '*/'"},
        {"1 ? 2 : 3", 1, "must be boolean"},
        {"BlankClip() + 1", 1, "operands of '+'"},
        {"v = BlankClip(pixel_type=\"YV12\")\nCrop(0,0,-8,0)", 2, "Invalid arguments"},
        {"BlankClip(pixel_type=\"YV12\").Crop(7,0,-8,0)", 1, "even numbers (left side)"},
        {"BlankClip(width=100).Crop(0,0,200,0)", 1, "enlarge"},
        {"BlankClip().Convolution3D(preset=\"nope\")", 1, "unknown preset"},
        {"try { x = 1 }\nx", 2, "expected 'catch'"},
        {"BlankClip()\nQTGMC(Preset=\"Slow\")", 2,
         "QTGMC is a Windows plug-in that this program does not have"},
    };
    for (const auto& c : cases) {
        // With -1 as the start value, a script that runs through, or an error without a line,
        // can't match an expected line.
        int line = -1;
        std::string msg = errorOf(c.script, &line);
        EXPECT_NE(msg.find(c.text), std::string::npos) << c.script << " -> " << msg;
        EXPECT_EQ(line, c.line) << c.script << " -> " << msg;
        EXPECT_NE(msg.find(std::string("t.avs, line ").append(std::to_string(c.line))), std::string::npos)
            << msg;
    }
}

TEST(AvsLanguage, ErrorsInsideFunctionsShowEveryLevel) {
    std::string msg = errorOf("function f(clip c)\n{\n  return c.Crop(0,0,9999,0)\n}\nBlankClip()\nf()");
    EXPECT_NE(msg.find("enlarge"), std::string::npos) << msg;
    EXPECT_NE(msg.find("(t.avs, line 3)\n(t.avs, line 6)"), std::string::npos) << msg;
}

TEST(AvsLanguage, ADeepCallChainShowsItsEndsAndCountsTheMiddle) {
    const std::string msg = errorOf("function f(int n)\n{\n  return n > 38 ? zz : f(n + 1)\n}\nx = 1\nf(0)");
    EXPECT_NE(msg.find("I don't know what 'zz' means"), std::string::npos) << msg;
    EXPECT_EQ(std::count(msg.begin(), msg.end(), '\n'), 8) << msg;  // 4 inner, the count, 3 outer
    // Of the 41 places, 4 inner and 3 outer ones are printed, which leaves 34 to be counted.
    EXPECT_NE(msg.find("(... 34 more calls ...)"), std::string::npos) << msg;
    EXPECT_NE(msg.find("(t.avs, line 3)\n(t.avs, line 3)"), std::string::npos) << msg;
    // The text after the last line break is the outermost call, so cutting the middle must not
    // lose the place where the script itself went wrong.
    EXPECT_EQ(msg.substr(msg.rfind('\n') + 1), "(t.avs, line 6)") << msg;
}

TEST(AvsLanguage, ARecursionTooDeepIsOneLineNamingTheFunction) {
    int line = -1;
    const std::string msg =
        errorOf("function deep(int n)\n{\n  return deep(n + 1)\n}\nx = 1\ndeep(0)", &line);
    EXPECT_EQ(msg, "Script error: recursion too deep in function deep (t.avs, line 3)");
    EXPECT_EQ(line, 3);
}

TEST(AvsLanguage, AScriptMustEndInAClip) {
    const struct {
        const char* script;
        const char* kind;
        // Tells whether the hint about a closing assignment must follow. The last case has an
        // assignment as the final statement of the function, but the script itself ends in the
        // call f(), so no hint is due.
        bool assignment;
    } cases[] = {
        {"v = BlankClip()\nv2 = v.Trim(0,99)", "the undefined value", true},
        {"BlankClip()\nSetMemoryMax(32)", "an int", false},
        {"", "the undefined value", false},
        {"# only a comment", "the undefined value", false},
        {"function f(clip c) { x = c }\nBlankClip()\nf()", "the undefined value", false},
    };
    for (const auto& c : cases) {
        avs::OpenResult r = avs::openScriptText(c.script, ".", "s.avs");
        ASSERT_FALSE(r.ok()) << c.script;
        std::string expected =
            std::string("The script's return value was not a video clip, (Is ") + c.kind + ").";
        if (c.assignment)
            expected +=
                "\nThe script ends with an assignment (name = ...), which gives no clip: add a line with the "
                "clip's name after it.";
        // Equality, unlike a search for a fragment, also fails when the hint appears where it
        // should not.
        EXPECT_EQ(r.error, expected) << c.script;
    }
    // The same assignment passes once a line with the clip's name follows, which is what the hint
    // advises.
    avs::OpenResult good = avs::openScriptText("v = BlankClip()\nv", ".", "s.avs");
    EXPECT_TRUE(good.ok()) << good.error;
}

TEST(AvsLanguage, ImportIsRelativeToTheImportingScript) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString sub = dir.path() + "/lib";
    ASSERT_TRUE(QDir().mkpath(sub + "/inner"));
    // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
    // closed before a script reads it.
    std::ofstream(sub.toStdString() + "/inner/deep.avs") << "global deepValue = 41\r\n";
    // The inner path counts from lib, the folder of helpers.avs, and not from that of main.avs.
    // The closing BlankClip line leaves its clip in last, also for the script that imports this
    // one.
    std::ofstream(sub.toStdString() + "/helpers.avs")
        << "Import(\"inner/deep.avs\")\r\nfunction Twice(clip c) { return c + c "
           "}\r\nBlankClip(length=deepValue + 1)\r\n";
    std::ofstream(dir.path().toStdString() + "/main.avs")
        << "LoadPlugin(\"C:\\plugins\\mpeg2dec3.dll\")\r\nImport(\"lib/helpers.avs\")\r\nTwice()\r\n";
    avs::OpenResult r = avs::openScript(dir.path() + "/main.avs");
    ASSERT_TRUE(r.ok()) << r.error;
    // deepValue + 1 is 42 frames, and Twice joins the clip to itself: 84. The number is right only
    // if both imports ran and Twice() picked up the imported clip.
    EXPECT_EQ(r.script->info().frames, 84);

    // A script saved on Windows: ANSI text and a relative path with backslashes.
    std::ofstream(dir.path().toStdString() + "/windows.avs") << "global word = \"se\xf1"
                                                                "al\"\r\nImport(\"lib\\helpers.avs\")\r\n";
    auto env = avs::Environment::create();
    avs::Value v = env->evaluateFile(dir.path().toStdString() + "/windows.avs");
    EXPECT_TRUE(v.isClip());
    // The single ANSI byte F1 must arrive as the two UTF-8 bytes C3 B1. The literals are split
    // because a hex escape would take the following letter a as another digit.
    EXPECT_EQ(env->variable("word").asString(),
              "se\xc3\xb1"
              "al");
}

TEST(AvsLanguage, VeryLongJoinsStayShallow) {
    std::string script = "c = BlankClip(length=2)\n";
    // Trim(1,-1) keeps one frame, so 3000 terms give 3000 frames. The first term goes without a
    // plus sign.
    for (int i = 0; i < 3000; ++i) script += i ? "+c.Trim(1,-1)" : "c.Trim(1,-1)";
    script += "\n";
    avs::OpenResult r = avs::openScriptText(script, ".", "join.avs");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.script->info().frames, 3000);
    // Reading the last frame goes through the finished join, where 3000 nested splices would mean
    // as many nested calls.
    EXPECT_NE(r.script->frame(2999), nullptr);
    // Brackets do nest, so 5000 levels have to end in an error message before the parser uses up
    // its stack.
    std::string deep = "x = " + std::string(5000, '(') + "1" + std::string(5000, ')');
    EXPECT_NE(errorOf(deep).find("nested too deeply"), std::string::npos);
}

}  // namespace

namespace {

// The fuzzing seeds must be valid scripts, or the fuzzer starts from error paths only.
TEST(AvsLanguage, FuzzSeedsAreValidScripts) {
    for (const char* name : {"worked_example.avs", "functions.avs", "language.avs", "optimizer.avs"}) {
        std::ifstream in(std::string(ENC_SOURCE_DIR) + "/fuzz/corpus/avs_script/" + name, std::ios::binary);
        // The extra brackets round the first iterator keep the line from being read as a function
        // declaration.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A stream on a missing file yields empty text, so this check catches a wrong path or
        // name, which could otherwise look like a script error.
        ASSERT_FALSE(text.empty()) << name;
        // The folder does not exist, so a seed can't lean on files that lie beside it.
        avs::OpenResult r = avs::openScriptText(text, "/nonexistent", name, {false, 20000});
        EXPECT_TRUE(r.ok()) << name << ": " << r.error;
        if (r.ok()) {
            EXPECT_NE(r.script->frame(r.script->info().frames - 1), nullptr);
        }
    }
}

}  // namespace
