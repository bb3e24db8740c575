// The first-pass scripts and the optimized script's lines.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "optimizer/optimized_script.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "test_support.h"

namespace enc::test {
namespace {

const QStringList kBase = {QStringLiteral("Mpeg2Source(\"S\")"),
                           QStringLiteral("Crop(8,72,-8,-72,align=true)")};

class OptimizedScript : public ::testing::Test {
protected:
    OptimizedScript() {
        source.width = QStringLiteral("640");
        source.height = QStringLiteral("272");
    }
    void credits(const char* a, const char* b, const char* c, const char* d) {
        source.startCreditsFirst = QLatin1String(a);
        source.startCreditsLast = QLatin1String(b);
        source.endCreditsFirst = QLatin1String(c);
        source.endCreditsLast = QLatin1String(d);
    }
    QStringList firstPassTail() {
        const ClassicFirstPass pass = classicFirstPass(kBase, choices, source);
        EXPECT_TRUE(pass.ok()) << pass.error.toStdString();
        return pass.script.mid(kBase.size());
    }
    ScriptChoices choices;  // Resize on, Lanczos
    ScriptSourceValues source;
};

TEST_F(OptimizedScript, ClassicFirstPassLines) {
    EXPECT_EQ(firstPassTail(), QStringList{"LanczosResize(640,272)"});

    credits("0", "1200", "152340", "155000");
    EXPECT_EQ(
        firstPassTail(),
        (QStringList{"a=trim(0,1199).BilinearResize(640,272)", "b=trim(1201,152339).LanczosResize(640,272)",
                     "c=trim(152340,155000).blur(0.5,0.5).BilinearResize(640,272)", "a+b+c"}));
    // The base that the optimized script grows from holds the start-credits clip.
    EXPECT_EQ(classicFirstPass(kBase, choices, source).base.last(),
              QStringLiteral("a=trim(0,1199).BilinearResize(640,272)"));

    credits("0", "1200", "0", "0");
    choices.resizeFilter = 2;
    choices.classicVirtualDub = true;
    EXPECT_EQ(firstPassTail(),
              (QStringList{"a=trim(0,1199).BilinearResize(640,272)",
                           "b=trim(1201,0).BicubicResize(640,272,0,0.5)", "a+b", "ConvertToYUY2"}));

    credits("0", "0", "9000", "9999");
    choices.classicVirtualDub = false;
    EXPECT_EQ(firstPassTail(),
              (QStringList{"b=trim(0,8999).BicubicResize(640,272,0,0.5)",
                           "c=trim(9000,9999).blur(0.5,0.5).BilinearResize(640,272)", "b+c"}));

    // Without Resize only the start-credits clip is written, without a resize.
    choices.resize = false;
    credits("10", "1200", "9000", "9999");
    EXPECT_EQ(firstPassTail(), QStringList{"a=trim(10,1199)"});

    credits("0", "12x", "0", "0");
    EXPECT_FALSE(classicFirstPass(kBase, choices, source).ok());
}

TEST_F(OptimizedScript, NewFirstPassSamplesTheFilm) {
    const struct {
        int percent;
        const char* line;
    } cases[] = {{100, ""},
                 {90, "SelectRangeEvery(3000,2700)"},
                 {80, "SelectRangeEvery(17,14)"},
                 {50, "SelectRangeEvery(28,14)"},
                 {30, "SelectRangeEvery(46,14)"},
                 {10, "SelectRangeEvery(140,14)"}};
    for (const auto& c : cases) EXPECT_EQ(sampleLine(c.percent), QLatin1String(c.line)) << c.percent;
    EXPECT_EQ(newFirstPass(kBase, choices, 100), kBase);
    choices.classicVirtualDub = true;
    EXPECT_EQ(newFirstPass(kBase, choices, 50).mid(2),
              (QStringList{"ConvertToYUY2", "SelectRangeEvery(28,14)"}));
}

TEST_F(OptimizedScript, BlurLadderSkipsLevel45) {
    const struct {
        int level;
        const char* blur;
    } cases[] = {{1, ""},
                 {5, ".blur(0.1,0.1)"},
                 {40, ".blur(0.8,0.8)"},
                 {45, ""},
                 {50, ".blur(0.9,0.9)"},
                 {60, ".blur(1,1)"},
                 {90, ".blur(1.3,1.3)"}};
    for (const auto& c : cases) EXPECT_EQ(levelBlur(c.level), QLatin1String(c.blur)) << c.level;
}

ClassicResult clips(std::initializer_list<ClassicClip> list) {
    ClassicResult r;
    r.ok = true;
    r.clips = list;
    return r;
}

TEST_F(OptimizedScript, ClassicOptimizedLines) {
    const ClassicResult withCredits = clips({{"a", 0, 1199, 1, ClipKind::StartCredits},
                                             {"b", 1200, 1519, 1, ClipKind::Main},
                                             {"c", 1520, 2877, 30, ClipKind::Main},
                                             {"d", 2878, 9000, 90, ClipKind::Main},
                                             {"e", 9001, 9999, 1, ClipKind::EndCredits}});
    EXPECT_EQ(classicOptimizedLines(withCredits, choices, source),
              (QStringList{"b=trim(1200,1519).LanczosResize(640,272)",
                           "c=trim(1520,2877).blur(0.6,0.6).LanczosResize(640,272)",
                           "d=trim(2878,9000).blur(1.3,1.3).LanczosResize(640,272)",
                           "e=trim(9001,9999).blur(0.5,0.5).BilinearResize(640,272)", "a+b+c+d+e"}));

    choices.resize = false;
    choices.subtitles = true;
    choices.subtitlePath = QStringLiteral("/s/film.idx");
    choices.subtitleDialogFile = QStringLiteral("/s/film.IDX");
    choices.classicVirtualDub = true;
    EXPECT_EQ(classicOptimizedLines(withCredits, choices, source),
              (QStringList{"b=trim(1200,1519)", "c=trim(1520,2877).blur(0.6,0.6)",
                           "d=trim(2878,9000).blur(1.3,1.3)", "e=trim(9001,9999)", "a+b+c+d+e",
                           "VobSub(\"/s/film.idx\")", "ConvertToYUY2"}));

    choices.subtitleDialogFile = QStringLiteral("/s/film.srt");
    choices.classicVirtualDub = false;
    const ClassicResult plain =
        clips({{"a", 0, 500, 1, ClipKind::Main}, {"b", 500, 1000, 20, ClipKind::Main}});
    EXPECT_EQ(
        classicOptimizedLines(plain, choices, source),
        (QStringList{"a=trim(0,500)", "b=trim(500,1000).blur(0.4,0.4)", "a+b", "TextSub(\"/s/film.idx\")"}));
}

TEST_F(OptimizedScript, NewOptimizedScriptEndsWithTheJoinLine) {
    EXPECT_EQ(newOptimizedScript({"C0 = clip", ""}, QStringLiteral("C1.Trim(0,199)+C6.Trim(200,349)")),
              (QStringList{"C0 = clip", "", "C1.Trim(0,199)+C6.Trim(200,349)"}));
}

TEST_F(OptimizedScript, AScriptIsWrittenWholeOrNotAtAll) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("film.avs"));
    ASSERT_TRUE(writeOptimizedScript(path, {"a", "b"}));
    EXPECT_EQ(fileBytes(path), QByteArray("a\r\nb\r\n"));

    // A write-protected folder: a clear error, the old file untouched, no stray file.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    QString error;
    if (!QFile(dir.filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly)) {
        EXPECT_FALSE(writeOptimizedScript(path, {"c"}, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(fileBytes(path), QByteArray("a\r\nb\r\n"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"film.avs"});
    }
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(OptimizerWorkFiles, RemovedBeforeARunAndWhenTheWindowCloses) {
    ScratchProgramFolder folder(false);
    setProgramFolder(folder.path());
    const QStringList all = {"resume.codec",  "temporal.avi", "temporal.avs",
                             "firstpass.log", "optimo.stats", "Resultados.dat"};
    const auto make = [&] {
        for (const QString& name : all) ASSERT_TRUE(writeBytes(folder.file(name), "x"));
    };
    const auto left = [&] {
        QStringList names;
        for (const QString& name : all)
            if (QFile::exists(folder.file(name))) names << name;
        return names;
    };
    make();
    removeOptimizerWorkFiles();
    EXPECT_EQ(left(), QStringList{"Resultados.dat"});
    make();
    removeFirstPassFiles();
    EXPECT_EQ(left(), (QStringList{"firstpass.log", "optimo.stats", "Resultados.dat"}));
    setProgramFolder(QString());
}

}  // namespace
}  // namespace enc::test
