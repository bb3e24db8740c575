// What scripts written for Windows bring besides filters: try/catch, plug-in-prefixed names,
// imported .avsi files, plug-in loaders and threading settings, and the functions of Windows
// plug-ins this program does not have.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <fstream>

#include "avs/avs.h"
#include "avs/environment.h"

namespace {

// A script that opens gives a fixed text, so a search for the expected message fails and the
// output shows why.
std::string errorOf(const avs::OpenResult& r) { return r.ok() ? std::string("no error") : r.error; }

avs::OpenResult open(const std::string& text) { return avs::openScriptText(text, ".", "w.avs", {false}); }

const std::string kClip = "BlankClip(length=20, width=64, height=48, pixel_type=\"YV12\")\n";

TEST(AvsLoading, TryRunsTheCatchBlockWithTheErrorsText) {
    // The environment is kept in a variable here because the globals are read after the script has
    // ended.
    auto env = avs::Environment::create({false});
    const avs::Value v =
        env->evaluateText(kClip +
                              "try {\n  Crop(0, 0, 9999, 0)\n  global reached = true\n}"
                              " catch (err_msg) {\n  global caught = err_msg\n}\nTrim(0, 9)\n",
                          "w.avs", ".");
    ASSERT_TRUE(v.isClip());
    EXPECT_EQ(v.asClip()->info().frames, 10);
    // The assignment stands after the failing Crop, so an undefined value shows that the rest of
    // the tried block was skipped.
    EXPECT_FALSE(env->variable("reached").defined());
    ASSERT_TRUE(env->variable("caught").isString());
    EXPECT_NE(env->variable("caught").asString().find("enlarge"), std::string::npos);

    // Without an error the catch block is skipped; the tried block's clip becomes `last`; the
    // braces may stand on lines of their own; a return inside returns from the function.
    const struct {
        const char* script;
        int frames;
    } cases[] = {
        {"try { Trim(0, 4) } catch (e) { Trim(0, 1) }", 5},
        {"try\n{\n  Trim(0, 4)\n}\ncatch (e)\n{\n  Trim(0, 1)\n}", 5},
        {"try { NoSuchFilter() } catch (e) { Trim(0, 2) }", 3},
        {"function f(clip c) {\n try { return c.Trim(0, 6) } catch (e) { }\n return c }\nf()", 7},
        {"try { try { Crop(0,0,9999,0) } catch (a) { Crop(0,0,9999,0) } } catch (b) { Trim(0, 3) }", 4},
    };
    for (const auto& c : cases) {
        const avs::OpenResult r = open(kClip + c.script + "\n");
        ASSERT_TRUE(r.ok()) << c.script << "\n" << r.error;
        EXPECT_EQ(r.script->info().frames, c.frames) << c.script;
    }
    // Recursion without end is not caught: the script could not recover from it.
    EXPECT_NE(errorOf(open("function f(int n) { return f(n + 1) }\ntry { f(0) } catch (e) { }\n"))
                  .find("recursion too deep"),
              std::string::npos);
}

TEST(AvsLoading, PluginPrefixedNamesCallTheFunction) {
    // The part before the underscore is the plug-in's name, and what follows must find the same
    // built-in function with the same arguments as the plain call.
    for (const char* call : {"UnDot_UnDot()", "Convolution3DYV12_Convolution3D(preset=\"movieHQ\")",
                             "mpeg2dec3_LumaFilter(-2)", "FluxSmooth_FluxSmoothST(7, 7)"}) {
        const avs::OpenResult r = open(kClip + call + "\n");
        EXPECT_TRUE(r.ok()) << call << "\n" << r.error;
    }
    // A name that is neither ours nor a Windows plug-in's stays unknown.
    EXPECT_NE(errorOf(open(kClip + "Foo_Bar()\n")).find("there is no function named 'Foo_Bar'"),
              std::string::npos);
}

TEST(AvsLoading, LoadersAndThreadingSettingsChangeNothing) {
    // The calls stand both before the first clip and after it. Prefetch(4) is the last statement,
    // so it has to leave the trimmed clip as the script's result: 10 frames from Trim(0,9).
    const avs::OpenResult r = open(
        "SetMemoryMax(512)\nSetMTMode(2, 0)\nLoadPlugin(\"C:\\Program "
        "Files\\AviSynth\\plugins\\DGDecode.dll\")\n"
        "LoadCPlugin(\"yadif.dll\")\nLoad_Stdcall_Plugin(\"C:\\x\\yadif.dll\")\n"
        "LoadVirtualDubPlugin(\"C:\\vd\\logo.vdf\", \"VD_Logo\", 0)\n" +
        kClip + "SetMTMode(5)\nTrim(0, 9)\nPrefetch(4)\n");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.script->info().frames, 10);
}

TEST(AvsLoading, WindowsOnlyFunctionsStopWithOneClearLine) {
    // SeeSaw is tried with and without brackets, since a bare name could also be taken for a
    // variable. VD_Logo is a name of the script's own choosing, known only from the second
    // argument of the loader call before it.
    const struct {
        const char* call;
        const char* text;
    } cases[] = {
        {"QTGMC(Preset=\"Slower\")", "QTGMC is a Windows plug-in that this program does not have"},
        {"LSFMod(strength=100)", "LSFMod is a Windows plug-in"},
        {"GrainFactory3()", "GrainFactory3 is a Windows plug-in"},
        {"SeeSaw()", "SeeSaw is a Windows plug-in"},
        {"AnimeIVTC(mode=1)", "AnimeIVTC is a Windows plug-in"},
        {"PeachSmoother()", "PeachSmoother is a Windows plug-in"},
        {"_2DCleanYUY2(0, 5, 2, 2)", "_2DCleanYUY2 is a Windows plug-in"},
        {"mvtools2_MSuper()", "mvtools2_MSuper is a Windows plug-in"},
        {"SeeSaw", "SeeSaw is a Windows plug-in"},
        {"LoadVirtualDubPlugin(\"C:\\vd\\logo.vdf\", \"VD_Logo\", 0)\nVD_Logo(1, 2)",
         "VD_Logo is a Windows plug-in (a VirtualDub filter) that this program does not have"},
    };
    for (const auto& c : cases) {
        const std::string msg = errorOf(open(kClip + c.call + "\n"));
        EXPECT_NE(msg.find(c.text), std::string::npos) << c.call << " -> " << msg;
        const int line = std::string(c.call).find('\n') == std::string::npos ? 2 : 3;
        EXPECT_NE(msg.find("(w.avs, line " + std::to_string(line) + ")"), std::string::npos) << msg;
    }
}

TEST(AvsLoading, ImportedAvsiFilesAndTheirFaults) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string d = dir.path().toStdString();
    std::ofstream(d + "/sharpen.avsi") << "function Soft(clip c) {\r\n  return c.Blur(1.0)\r\n}\r\n";
    // The two files import each other, so reading either of them leads back to it.
    std::ofstream(d + "/a.avsi") << "Import(\"b.avsi\")\n";
    std::ofstream(d + "/b.avsi") << "Import(\"a.avsi\")\n";
    // Each run writes main.avs anew. The stream is closed at the end of its statement, before the
    // script is opened.
    auto run = [&](const std::string& text) {
        std::ofstream(d + "/main.avs") << text;
        return avs::openScript(dir.path() + "/main.avs");
    };
    const avs::OpenResult good = run("Import(\"sharpen.avsi\")\n" + kClip + "Soft()\n");
    EXPECT_TRUE(good.ok()) << good.error;

    // The message has to quote the path as the script wrote it, backslashes included. A plain
    // relative name that is missing gets another text, checked further down.
    const std::string missing =
        errorOf(run("Import(\"C:\\Program Files\\AviSynth 2.5\\plugins\\SeeSaw.avsi\")\n" + kClip));
    EXPECT_NE(
        missing.find("Import: \"C:\\Program Files\\AviSynth 2.5\\plugins\\SeeSaw.avsi\" is a Windows path "
                     "that does not exist here"),
        std::string::npos)
        << missing;
    EXPECT_NE(missing.find("main.avs, line 1)"), std::string::npos) << missing;
    EXPECT_NE(errorOf(run("Import(\"nothere.avsi\")\n")).find("\"nothere.avsi\" does not exist"),
              std::string::npos);

    const std::string cycle = errorOf(run("Import(\"a.avsi\")\n" + kClip));
    EXPECT_NE(cycle.find("imports itself"), std::string::npos) << cycle;
    // The cycle must be recognised as such, and not merely stopped by the depth limit for calls.
    EXPECT_EQ(cycle.find("recursion"), std::string::npos) << cycle;
}

TEST(AvsLoading, WithFileAccessOffOnlyPackagesInTheImportFolderAreRead) {
    QTemporaryDir outside, inside;
    ASSERT_TRUE(outside.isValid() && inside.isValid());
    const std::string in = inside.path().toStdString(), out = outside.path().toStdString();
    std::ofstream(in + "/ok.avsi") << "function One() { return 1 }\n";
    std::ofstream(out + "/far.avsi") << "function Two() { return 2 }\n";
    // The link's name lies in the permitted folder but its target does not, so checking the name
    // alone would let it through.
    ASSERT_TRUE(QFile::link(outside.path() + "/far.avsi", inside.path() + "/link.avsi"));
    avs::EnvironmentOptions options;
    options.allowFileAccess = false;
    options.importFolder = in;
    // The import is the script's first line, with kClip after it, so a permitted import ends in a
    // clip and opens without error.
    auto run = [&](const std::string& import) {
        return avs::openScriptText("Import(\"" + import + "\")\n" + kClip, inside.path(), "w.avs", options);
    };
    EXPECT_TRUE(run("ok.avsi").ok()) << run("ok.avsi").error;
    // These leave the folder by an absolute path, by a link and by a parent step. The test never
    // creates ../x.avsi, yet the answer must speak of disabled access, so the message does not
    // reveal whether a file exists outside.
    for (const std::string& refused : {out + "/far.avsi", std::string("link.avsi"), std::string("../x.avsi")})
        EXPECT_NE(errorOf(run(refused)).find("file access is disabled"), std::string::npos) << refused;
}

}  // namespace
