#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "launcher_test_support.h"
#include "platform/power_off.h"
#include "platform/process_runner.h"

namespace enc::test {
namespace {

class ProcessRunnerTest : public ::testing::Test {
protected:
    QString script(const QString& body) {
        const QString path = dir.filePath(QStringLiteral("prog%1.sh").arg(++count));
        writeScript(path, body);
        return path;
    }
    QTemporaryDir dir;
    int count = 0;
};

TEST_F(ProcessRunnerTest, HandsOutStdoutAndStderrLinesKeepsStderrAndTheExitCode) {
    ProcessRunner runner;
    QStringList lines;
    QStringList errorLines;
    QObject::connect(&runner, &ProcessRunner::lineRead, [&](const QString& line) { lines << line; });
    QObject::connect(&runner, &ProcessRunner::errorLineRead,
                     [&](const QString& line) { errorLines << line; });
    const QString program =
        script(QStringLiteral("printf 'one\\r\\ntwo\\n\\nthree\\rfour %s' \"$1\"\n"
                              "printf 'went wrong\\r\\n\\nat the end' >&2\nexit 3"));
    const ProcessOutcome outcome = runner.run(program, {QStringLiteral("a b; $(rm -rf x)")});
    EXPECT_TRUE(outcome.started);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_FALSE(outcome.crashed);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_FALSE(outcome.succeeded());
    EXPECT_EQ(outcome.errorText, "went wrong\r\n\nat the end");
    EXPECT_EQ(errorLines, (QStringList{"went wrong", "at the end"}));
    // The argument reached the program as one word, untouched by any shell; the last line had no end.
    EXPECT_EQ(lines, (QStringList{"one", "two", "three", "four a b; $(rm -rf x)"}));
    EXPECT_FALSE(runner.isRunning());
}

TEST_F(ProcessRunnerTest, AProgramThatCannotStartEndsTheRunAtOnce) {
    ProcessRunner runner;
    const ProcessOutcome outcome = runner.run(dir.filePath(QStringLiteral("missing")), {});
    EXPECT_FALSE(outcome.started);
    EXPECT_FALSE(outcome.errorText.isEmpty());
    EXPECT_FALSE(runner.isRunning());
    const ProcessOutcome second = runner.run(script(QStringLiteral("exit 0")), {});
    EXPECT_TRUE(second.succeeded()) << "the runner can be used again";
}

TEST_F(ProcessRunnerTest, ARunnerThatGoesAwayAsksTheProgramToEndBeforeKillingIt) {
    const QString marker = dir.filePath(QStringLiteral("cleaned"));
    {
        ProcessRunner runner;
        bool started = false;
        QObject::connect(&runner, &ProcessRunner::lineRead, [&](const QString&) { started = true; });
        runner.start(script(QStringLiteral("trap 'touch \"%1\"; exit 1' TERM\necho started\n"
                                           "while :; do sleep 0.05; done")
                                .arg(marker)),
                     {});
        QElapsedTimer clock;
        clock.start();
        while (!started && clock.elapsed() < 10000) QTest::qWait(20);
        ASSERT_TRUE(started);
    }
    EXPECT_TRUE(QFileInfo::exists(marker)) << "the program had its chance to clean up";
}

TEST_F(ProcessRunnerTest, CancelEndsTheProgramAndKillsOneThatIgnoresTheRequest) {
    for (const bool ignoresTerm : {false, true}) {
        SCOPED_TRACE(ignoresTerm ? "ignores SIGTERM" : "obeys SIGTERM");
        ProcessRunner runner;
        QObject::connect(&runner, &ProcessRunner::lineRead, [&](const QString&) { runner.cancel(200); });
        const QString program = script(QString::fromLatin1(ignoresTerm ? "trap '' TERM\n" : "") +
                                       QStringLiteral("echo started\nwhile :; do sleep 0.05; done"));
        QElapsedTimer clock;
        clock.start();
        const ProcessOutcome outcome = runner.run(program, {});
        EXPECT_TRUE(outcome.started);
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_FALSE(outcome.succeeded());
        EXPECT_LT(clock.elapsed(), 20000);
    }
}

TEST_F(ProcessRunnerTest, StartDetachedDoesNotWait) {
    const QString marker = dir.filePath(QStringLiteral("marker"));
    EXPECT_TRUE(
        startDetached(script(QStringLiteral("sleep 0.1\necho \"$PWD\" > \"$1\"")), {marker}, dir.path()));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker).size() > 0, 10000);
    EXPECT_EQ(fileBytes(marker).trimmed(), QFileInfo(dir.path()).canonicalFilePath().toLocal8Bit());
    EXPECT_FALSE(startDetached(dir.filePath(QStringLiteral("missing")), {}));
}

TEST_F(ProcessRunnerTest, PowerOffCommandIsASettingRunWithoutAShell) {
    {
        const EnvironmentVariable unset("ENCUADROMETRO_POWEROFF", QString());
        EXPECT_EQ(powerOffCommand(), (QStringList{"systemctl", "poweroff"}));
    }
    const QString marker = dir.filePath(QStringLiteral("powered off"));
    const QString program = script(QStringLiteral("echo \"$@\" > \"$1\""));
    const EnvironmentVariable fake("ENCUADROMETRO_POWEROFF", "\"" + program + "\" \"" + marker + "\" now");
    EXPECT_EQ(powerOffCommand(), (QStringList{program, marker, "now"}));
    EXPECT_TRUE(requestPowerOff());
    EXPECT_EQ(fileBytes(marker), (marker + " now\n").toLocal8Bit());

    const EnvironmentVariable missing("ENCUADROMETRO_POWEROFF", dir.filePath(QStringLiteral("missing")));
    EXPECT_FALSE(requestPowerOff());
}

}  // namespace
}  // namespace enc::test
