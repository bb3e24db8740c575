#include <gtest/gtest.h>
#include <QFile>

#include "launcher_test_support.h"
#include "script/avs2avi_command.h"
#include "test_support.h"

namespace enc::test {
namespace {

struct LaunchCase {
    const char* name;
    Avs2AviLaunch launch;
    QString options;
    QStringList arguments;
};

TEST(Avs2AviCommandLine, LauncherLinesAndArguments) {
    const QString script = QStringLiteral("C:\\pelis\\film.avs");
    const QString out = QStringLiteral("C:\\pelis\\film.avi");
    const std::vector<LaunchCase> cases = {
        {"all options on, priority Media, parameters saved to a file",
         {script, out, true, true, 2, ParameterFileUse::Save, QStringLiteral("C:\\x.cfg"), {}},
         QStringLiteral("-w -2 -q -p 2 -s \"C:\\x.cfg\" "),
         {script, out, "-w", "-2", "-q", "-p", "2", "-s", "C:\\x.cfg"}},
        {"nothing chosen",
         {script, out, false, false, std::nullopt, ParameterFileUse::None, {}, {}},
         QStringLiteral("-w "),
         {script, out, "-w"}},
        {"two passes, priority Normal, parameters loaded",
         {script, out, true, false, 1, ParameterFileUse::Load, QStringLiteral("/tmp/a b.cfg"), {}},
         QStringLiteral("-w -2 -p 1 -l \"/tmp/a b.cfg\" "),
         {script, out, "-w", "-2", "-p", "1", "-l", "/tmp/a b.cfg"}},
        {"quiet only",
         {script, out, false, true, std::nullopt, ParameterFileUse::None, {}, {}},
         QStringLiteral("-w -q "),
         {script, out, "-w", "-q"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(launcherOptionsText(c.launch), c.options);
        EXPECT_EQ(launcherCommandLine(c.launch), "avs2avi \"" + script + "\" \"" + out + "\" " + c.options);
        EXPECT_EQ(launcherArguments(c.launch), c.arguments);
    }
}

TEST(Avs2AviCommandLine, PathsAreQuotedAsTheyStandAndStayOneArgument) {
    Avs2AviLaunch launch;
    launch.scriptPath = QStringLiteral("/home/ana/mis pelis/\"raro\".avs");
    launch.outputPath = QStringLiteral("/home/ana/out -2.avi");
    EXPECT_EQ(launcherCommandLine(launch),
              "avs2avi \"/home/ana/mis pelis/\"raro\".avs\" \"/home/ana/out -2.avi\" -w ");
    EXPECT_EQ(launcherArguments(launch),
              (QStringList{"/home/ana/mis pelis/\"raro\".avs", "/home/ana/out -2.avi", "-w"}));
}

TEST(Avs2AviCommandLine, PriorityIsWrittenOnlyForNormalAndMedia) {
    struct {
        bool checked;
        int position;
        std::optional<int> expected;
    } const cases[] = {{true, 0, std::nullopt},
                       {true, 1, 1},
                       {true, 2, 2},
                       {true, 3, std::nullopt},
                       {true, -1, std::nullopt},
                       {false, 2, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(launcherPriority(c.checked, c.position), c.expected) << c.position;
}

TEST(Avs2AviCommandLine, OptimizerAndTestLinesNameTheProgramFolder) {
    const QString p = QStringLiteral("/home/ana/.local/share/encuadrometro/");
    EXPECT_EQ(firstPassCommandLine(p),
              "\"" + p + "avs2avi.exe\" \"" + p + "temporal.avs\" \"" + p + "temporal.avi\" -w -c xvid");
    EXPECT_EQ(compressibilityTestCommandLine(p),
              "\"" + p + "avs2avi.exe\" \"" + p + "test.avs\" \"" + p + "test.avi\" -w -c xvid");
    EXPECT_EQ(firstPassArguments(p),
              (QStringList{p + "temporal.avs", p + "temporal.avi", "-w", "-c", "xvid"}));
    EXPECT_EQ(compressibilityTestArguments(p),
              (QStringList{p + "test.avs", p + "test.avi", "-w", "-c", "xvid"}));
}

TEST(Avs2AviProgram, EnvironmentFirstThenTheProgramFolder) {
    ScratchProgramFolder folder(false);
    {
        const EnvironmentVariable chosen("ENCUADROMETRO_AVS2AVI", "/opt/fake/avs2avi");
        EXPECT_EQ(avs2aviProgram(), "/opt/fake/avs2avi");
    }
    const EnvironmentVariable cleared("ENCUADROMETRO_AVS2AVI", QString());
    writeScript(folder.file(QStringLiteral("avs2avi")), QStringLiteral("exit 0"));
    EXPECT_EQ(avs2aviProgram(), folder.file(QStringLiteral("avs2avi")));
    // A file that cannot be run does not count.
    QFile(folder.file(QStringLiteral("avs2avi"))).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_NE(avs2aviProgram(), folder.file(QStringLiteral("avs2avi")));
}

TEST(Avs2AviProgress, ParsesTheToolsProgressLines) {
    const auto p =
        parseAvs2AviProgressLine(QStringLiteral("progress pass=1 passes=2 frame=120 frames=500 fps=87.30\r"));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->pass, 1);
    EXPECT_EQ(p->passes, 2);
    EXPECT_EQ(p->frame, 120);
    EXPECT_EQ(p->frames, 500);
    EXPECT_DOUBLE_EQ(p->fps, 87.3);
    EXPECT_TRUE(
        parseAvs2AviProgressLine(QStringLiteral("progress pass=1 passes=1 frame=0 frames=0 fps=0.00 eta=9")));
    for (const char* bad :
         {"", "Pass 1 of 2: frame 120 of 500 (24%), 87.3 fps, 0:00:04 left",
          "progress pass=1 passes=2 frame=120 frames=500",
          "progress pass=1 passes=2 frame=-1 frames=500 fps=1.00",
          "progress pass=1 passes=2 frame=1 frames=500 fps=87,30",
          "progress pass=x passes=2 frame=1 frames=5 fps=1",
          "progress pass=1 passes=2 frame=1 frames=5 fps=nan", "progressive pass=1", "progress =1 pass"})
        EXPECT_FALSE(parseAvs2AviProgressLine(QString::fromLatin1(bad))) << bad;
}

TEST(Avs2AviProgress, TimeLeftCountsThePassesToCome) {
    EXPECT_EQ(secondsLeft({1, 2, 100, 500, 100.0}), 9);  // 400 frames now, 500 in the second pass
    EXPECT_EQ(secondsLeft({2, 2, 500, 500, 100.0}), 0);
    EXPECT_EQ(secondsLeft({1, 1, 0, 500, 0.0}), std::nullopt);
    EXPECT_EQ(secondsLeft({1, 1, 0, 500, 1e-300}), std::nullopt);
    EXPECT_EQ(formatDuration(3725), "1:02:05");
    EXPECT_EQ(formatDuration(0), "0:00:00");
    EXPECT_EQ(formatDuration(-4), "0:00:00");
}

TEST(OutputName, GetsTheAviExtensionUnlessItHasIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"/v/film", "/v/film.avi"},         {"/v/film.avi", "/v/film.avi"},
        {"/v/FILM.AVI", "/v/FILM.AVI"},     {"/v/film.mp4", "/v/film.mp4.avi"},
        {"/v.avi/film", "/v.avi/film.avi"}, {"/v/film.", "/v/film..avi"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(withAviExtension(QString::fromLatin1(in)), QString::fromLatin1(out));
}

}  // namespace
}  // namespace enc::test
