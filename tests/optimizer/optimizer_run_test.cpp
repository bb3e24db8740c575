// The optimizer run's steps as a window drives them when it runs avs2avi in its own progress
// window: prepare() writes the first-pass script and the codec values, encodeEnded() gives the
// settings back and analyses what the first pass left.
#include <gtest/gtest.h>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "optimizer/optimized_script.h"
#include "optimizer/optimizer_run.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "test_support.h"

namespace enc::test {
namespace {

constexpr RegRoot kUser = RegRoot::CurrentUser;

class OptimizerRunSteps : public ::testing::Test {
protected:
    OptimizerRunSteps() {
        setProgramFolder(folder.path());
        registry.writeInt(kUser, kXvidKeyPath, QStringLiteral("mode"), 2);
        before = fileBytes(registry.filePath());
        in.baseScript = {QStringLiteral("Mpeg2Source(\"S\")"), QString()};
        in.frameCount = 200;
        in.videoKb = 700;
        in.source.width = QStringLiteral("640");
        in.source.height = QStringLiteral("272");
        in.source.sourceIsD2v = true;
        run.setSettleMs(0);
    }
    ~OptimizerRunSteps() override { setProgramFolder(QString()); }

    // The statistics a first pass of 200 frames left.
    void firstPassWroteStatistics() {
        ASSERT_TRUE(
            QFile::copy(fixture(QStringLiteral("xvid/xvid137_native_2pass1.stats")), optimizerStatsPath()));
    }
    OptimizerStatus endEncode(const ProcessOutcome& outcome) {
        QSignalSpy finished(&run, &OptimizerRun::finished);
        run.encodeEnded(outcome);
        if (finished.isEmpty()) {
            EXPECT_TRUE(finished.wait(10000));
        }
        EXPECT_FALSE(run.isRunning());
        return run.outcome().status;
    }
    static ProcessOutcome ended(int exitCode, bool cancelled = false) {
        ProcessOutcome o;
        o.started = true;
        o.exitCode = exitCode;
        o.cancelled = cancelled;
        o.errorText = QStringLiteral("avs2avi: cannot open the script\n");
        return o;
    }

    ScratchProgramFolder folder{false};
    QTemporaryDir dir;
    Registry registry{dir.filePath(QStringLiteral("registry.reg"))};
    QByteArray before;
    OptimizerInputs in;
    OptimizerRun run{registry};
};

TEST_F(OptimizerRunSteps, ClassicRunFromPrepareToTheOptimizedScript) {
    in.source.startCreditsLast = QStringLiteral("20");
    ASSERT_TRUE(writeBytes(optimizerStatsPath(), "stale"));
    ASSERT_TRUE(run.prepare(in));
    EXPECT_EQ(run.stage(), OptimizerStage::Encoding);
    const QStringList firstPass = in.baseScript + QStringList{"a=trim(0,19).BilinearResize(640,272)",
                                                              "b=trim(21,0).LanczosResize(640,272)", "a+b"};
    EXPECT_EQ(readTextLines(firstPassScriptPath()), firstPass);
    EXPECT_FALSE(QFile::exists(optimizerStatsPath())) << "old work files removed";
    EXPECT_EQ(run.codecSettings().readInt(kUser, kXvidKeyPath, QStringLiteral("mode")), 1);
    const QStringList arguments = run.avs2aviArguments();
    EXPECT_TRUE(arguments.contains(firstPassScriptPath()));
    const qsizetype load = arguments.indexOf(QStringLiteral("-l"));
    ASSERT_GE(load, 0) << "the first pass reads the run's copy of the codec settings";
    EXPECT_EQ(arguments.value(load + 1), run.codecSettings().filePath());
    EXPECT_EQ(fileBytes(registry.filePath()), before);

    firstPassWroteStatistics();
    ASSERT_EQ(endEncode(ended(0)), OptimizerStatus::Succeeded) << run.outcome().error.toStdString();
    EXPECT_EQ(fileBytes(registry.filePath()), before);
    const QStringList script = run.outcome().script;
    EXPECT_EQ(script.mid(0, 3), run.outcome().baseScript);
    EXPECT_EQ(script[2], QStringLiteral("a=trim(0,19).BilinearResize(640,272)"));
    EXPECT_TRUE(script[3].startsWith(QStringLiteral("b=trim(20,"))) << script[3].toStdString();
    EXPECT_EQ(script.last(), run.outcome().classic.joinLine());
}

TEST_F(OptimizerRunSteps, NewRunSamplesAndEndsWithTheJoinLine) {
    in.mode = OptimizerMode::New;
    in.samplePercent = 50;
    in.frameCount = 396;  // 14 frames of every 28, then 4: the 200 of the statistics
    in.finalScript = {QStringLiteral("C0 = clip")};
    ASSERT_TRUE(run.prepare(in));
    EXPECT_EQ(readTextLines(firstPassScriptPath()).last(), QStringLiteral("SelectRangeEvery(28,14)"));
    EXPECT_EQ(run.codecSettings().readInt(kUser, kXvidKeyPath, QStringLiteral("zone0_quant")), 200);
    firstPassWroteStatistics();
    ASSERT_EQ(endEncode(ended(0)), OptimizerStatus::Succeeded) << run.outcome().error.toStdString();
    EXPECT_EQ(run.outcome().script.first(), QStringLiteral("C0 = clip"));
    EXPECT_TRUE(run.outcome().script.last().startsWith(QStringLiteral("C")))
        << run.outcome().script.last().toStdString();
    EXPECT_TRUE(QFile::exists(optimizerResultsPath()));
    EXPECT_EQ(fileBytes(registry.filePath()), before);
}

TEST_F(OptimizerRunSteps, FailuresAndCancelsLeaveTheSettingsAlone) {
    const struct {
        ProcessOutcome outcome;
        bool writeStats;
        OptimizerStatus status;
        const char* says;
    } cases[] = {
        {ended(3, true), true, OptimizerStatus::Cancelled, ""},
        {ended(1), true, OptimizerStatus::Failed, "cannot open the script"},
        {ProcessOutcome{}, false, OptimizerStatus::Failed, "could not be started"},
        {ended(0), false, OptimizerStatus::Failed, "statistics cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        ASSERT_TRUE(run.prepare(in));
        if (c.writeStats) firstPassWroteStatistics();
        EXPECT_EQ(endEncode(c.outcome), c.status);
        EXPECT_TRUE(run.outcome().error.contains(QLatin1String(c.says))) << run.outcome().error.toStdString();
        EXPECT_TRUE(run.outcome().script.isEmpty());
        EXPECT_EQ(fileBytes(registry.filePath()), before);
    }
    // Inputs that cannot start a run: failed at once, nothing touched.
    in.frameCount = 0;
    QSignalSpy finished(&run, &OptimizerRun::finished);
    EXPECT_FALSE(run.prepare(in));
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(run.outcome().status, OptimizerStatus::Failed);
    EXPECT_EQ(fileBytes(registry.filePath()), before);
}

TEST_F(OptimizerRunSteps, TheAnalysisRunsOffTheEventLoopAndACancelStopsIt) {
    ASSERT_TRUE(run.prepare(in));
    firstPassWroteStatistics();
    QObject::connect(&run, &OptimizerRun::stageChanged, &run, [this](OptimizerStage stage) {
        if (stage == OptimizerStage::Analysing) run.cancel();
    });
    EXPECT_EQ(endEncode(ended(0)), OptimizerStatus::Cancelled);
    EXPECT_TRUE(run.outcome().script.isEmpty());
    EXPECT_TRUE(run.outcome().error.isEmpty());
    EXPECT_EQ(fileBytes(registry.filePath()), before);
}

TEST_F(OptimizerRunSteps, ASecondRunOnTheSameWorkFilesIsRefusedUntilTheFirstEnds) {
    ASSERT_TRUE(run.prepare(in));
    OptimizerRun second(registry);
    EXPECT_FALSE(second.prepare(in));
    EXPECT_EQ(second.outcome().status, OptimizerStatus::Failed);
    EXPECT_TRUE(second.outcome().error.contains(QStringLiteral("another run")))
        << second.outcome().error.toStdString();
    EXPECT_EQ(readTextLines(firstPassScriptPath()).first(), in.baseScript.first())
        << "the first run's files stay";
    EXPECT_EQ(endEncode(ended(3, true)), OptimizerStatus::Cancelled);
    EXPECT_TRUE(second.prepare(in)) << second.outcome().error.toStdString();
    EXPECT_EQ(fileBytes(registry.filePath()), before);
}

}  // namespace
}  // namespace enc::test
