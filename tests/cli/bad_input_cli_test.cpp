// encuadrometro-cli with inputs that once hung it or printed nonsense: FIFOs and folders named like
// films, figures beyond what the plan's 32-bit integers hold.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "test_support.h"

namespace enc::test {
namespace {

struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

CliRun runCli(const QStringList& args) {
    QProcess process;
    process.start(binary(QStringLiteral("encuadrometro-cli")), args);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {-1, {}, QStringLiteral("still running after 30 s")};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST(CliBadInput, FifosAndFoldersAreRefusedAtOnce) {
    QTemporaryDir dir;
    for (const char* name : {"x.d2v", "x.avs", "x.avi"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(name)).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.avs")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.d2v")));
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"probe", dir.filePath("x.d2v")}, "is a FIFO, not a file"},
        {{"probe", dir.filePath("x.avs")}, "is a FIFO, not a file"},
        {{"probe", dir.filePath("x.avi")}, "is a FIFO, not a file"},
        {{"frame", dir.filePath("x.d2v"), "0", dir.filePath("f.png")}, "is a FIFO, not a file"},
        {{"frame", dir.filePath("x.avs"), "0", dir.filePath("f.png")}, "is a FIFO, not a file"},
        {{"autocrop", dir.filePath("x.d2v")}, "is a FIFO, not a file"},
        {{"probe", dir.filePath("folder.avs")}, "is a folder, not a file"},
        {{"probe", dir.filePath("folder.d2v")}, "is a folder, not a file"},
        {{"probe", dir.filePath("none.d2v")}, "does not exist"},
    };
    for (const auto& c : cases) {
        const CliRun r = runCli(c.args);
        EXPECT_EQ(r.status, 2) << qPrintable(c.args.join(' ')) << ": " << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.says))) << qPrintable(r.err);
        EXPECT_EQ(r.err.trimmed().count(QLatin1Char('\n')), 0) << "one line: " << qPrintable(r.err);
        EXPECT_TRUE(r.out.isEmpty()) << qPrintable(r.out);
    }
}

TEST(CliBadInput, PlanFiguresBeyondThirtyTwoBitsExitWithTwo) {
    const QStringList base = {"plan", "--duration", "1:30:0", "--fps", "25"};
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {base + QStringList{"--aspect", "2.35", "--target-kb", "9223372036854775807"},
         "--target-kb: larger than"},
        {base + QStringList{"--aspect", "2.35", "--target-kb", "2147483648"}, "--target-kb: larger than"},
        {base + QStringList{"--aspect", "1e-300", "--target-kb", "716800"},
         "--aspect: gives no picture height"},
        {base + QStringList{"--aspect", "1000", "--target-kb", "716800"},
         "--aspect: gives no picture height"},
        {QStringList{"plan", "--duration", "0:0:1", "--fps", "25", "--aspect", "2.35", "--target-kb",
                     "2147483647"},
         "--target-kb: too large for a film of 1 seconds"},
        {QStringList{"plan", "--duration", "999999999:0:0", "--fps", "25", "--aspect", "2.35", "--target-kb",
                     "716800"},
         "--duration: longer than"},
        {base + QStringList{"--aspect", "2.35", "--target-kb", "716800", "--audio1-kb", "99999999999"},
         "--audio1-kb: larger than"},
    };
    for (const auto& c : cases) {
        const CliRun r = runCli(c.args);
        EXPECT_EQ(r.status, 2) << qPrintable(c.args.join(' ')) << "\n" << qPrintable(r.out);
        EXPECT_TRUE(r.err.startsWith(QString::fromLatin1(c.says))) << qPrintable(r.err);
        EXPECT_TRUE(r.out.isEmpty()) << qPrintable(r.out);
    }
    // The largest target a 32-bit integer holds still plans.
    const CliRun largest = runCli(base + QStringList{"--aspect", "2.35", "--target-kb", "2147483647"});
    EXPECT_EQ(largest.status, 0) << qPrintable(largest.err);
}

}  // namespace
}  // namespace enc::test
