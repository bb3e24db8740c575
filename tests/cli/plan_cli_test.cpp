// encuadrometro-cli plan, run as a whole process.
#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "test_support.h"

namespace enc::test {
namespace {

struct CliRun {
    int status;
    QString out;
    QString err;
};

CliRun runPlan(const QStringList& args) {
    QProcess process;
    process.start(binary(QStringLiteral("encuadrometro-cli")), QStringList{QStringLiteral("plan")} + args);
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QStringList split(const QString& s) { return s.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

TEST(PlanCli, PrintsThePlan) {
    const CliRun worked = runPlan(
        split("--duration 1:30:0 --aspect 2.35 --fps 25 --audio1-mp3 128 --cd-mode 1 --cd-size 700 --cds 1"));
    EXPECT_EQ(worked.status, 0) << qPrintable(worked.err);
    EXPECT_EQ(worked.out,
              "bitrate_kbps=953\nwidth=608\nheight=256\nvideo_kb=628329\naudio_kb=84375\ntotal_kb=716800\n"
              "overhead_kb=4096\nbits_per_pixel=0.245\n");

    const struct {
        const char* args;
        const char* expected;
    } cases[] = {
        {"--duration 1:30:00 --aspect 2.35 --fps 25 --target-kb 716800", "bitrate_kbps=1087\n"},
        {"--duration 1:30:00 --aspect 2.35 --fps 25 --cd-mode 2 --cd-size 795 --cds 1", "total_kb=814080\n"},
        {"--duration 1:30:00 --aspect 2.35 --fps 25 --cd-mode 1 --cd-size 700 --cds 1/3",
         "total_kb=238933\n"},
        {"--duration 1:30:00 --aspect 2,35 --fps 25 --audio1-kb 84375 --audio2-mp3 64 --target-kb 716800",
         "audio_kb=126562\n"},  // 126562.5, ties to even
        // Ideal width far above the candidates gives 704, far below gives 480.
        {"--duration 0:1:0 --aspect 1.33 --fps 25 --target-kb 700000", "width=704\n"},
        {"--duration 9:0:0 --aspect 1.33 --fps 25 --target-kb 100000", "width=480\n"},
    };
    for (const auto& c : cases) {
        const CliRun r = runPlan(split(QString::fromLatin1(c.args)));
        EXPECT_EQ(r.status, 0) << c.args << " " << qPrintable(r.err);
        EXPECT_TRUE(r.out.contains(QString::fromLatin1(c.expected))) << c.args << "\n" << qPrintable(r.out);
    }
}

TEST(PlanCli, AudioFromAFile) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("a.ac3")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1048575, 'x'));
    file.close();
    const CliRun r = runPlan({"--duration", "1:0:0", "--aspect", "1.85", "--fps", "24", "--audio1-file",
                              file.fileName(), "--target-kb", "716800"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains("audio_kb=1023\n")) << qPrintable(r.out);
}

TEST(PlanCli, BadInputNamesTheOption) {
    const struct {
        const char* args;
        const char* option;
        int status;
    } cases[] = {
        {"--duration 1:x:0 --aspect 2.35 --fps 25 --target-kb 1000", "--duration", 2},
        {"--duration 1:0 --aspect 2.35 --fps 25 --target-kb 1000", "--duration", 2},
        {"--duration 1:0:0 --aspect wide --fps 25 --target-kb 1000", "--aspect", 2},
        {"--duration 1:0:0 --aspect 2.35 --fps 0 --target-kb 1000", "--fps", 2},
        {"--duration 1:0:0 --aspect 2.35 --fps 25 --target-kb 0", "--target-kb", 2},
        {"--duration 1:0:0 --aspect 2.35 --fps 25 --cd-mode 1 --cd-size 795 --cds 1", "--cd-size", 2},
        {"--duration 1:0:0 --aspect 2.35 --fps 25 --cd-mode 3 --cd-size 700 --cds 1", "--cd-mode", 2},
        {"--duration 1:0:0 --aspect 2.35 --fps 25 --cd-mode 1 --cd-size 700 --cds 5", "--cds", 2},
        {"--duration 1:0:0 --aspect 2.35 --fps 25 --audio1-mp3 100 --target-kb 1000", "--audio1-mp3", 2},
        {"--duration 1:0:0 --aspect 2.35 --fps 25", "--cd-mode", 2},
        {"--duration 1:0:0 --aspect 2.35 --fps 25 --target-kb 1000 --bogus 1", "--bogus", 2},
        {"--duration 1:0:0 --aspect 2.35 --fps 25 --audio1-kb 5000 --target-kb 1000", "audio", 3},
        {"--duration 0:0:0 --aspect 2.35 --fps 25 --target-kb 1000", "zero seconds", 3},
    };
    for (const auto& c : cases) {
        const CliRun r = runPlan(split(QString::fromLatin1(c.args)));
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_TRUE(r.out.isEmpty()) << c.args;
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.option))) << c.args << ": " << qPrintable(r.err);
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << c.args;
    }
}

}  // namespace
}  // namespace enc::test
