// The "Analizando Archivo LOG" gauge driving the classic analysis of a real first pass.
#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "ui/log_gauge_window.h"
#include "ui_test_support.h"

using namespace enc;

namespace {

struct GaugeRun {
    QWidget main, optimizer;
    TForm14 gauge;
    test::MessageRecorder messages;
    QSignalSpy finished{&gauge, &TForm14::analysisFinished};
    QSignalSpy failed{&gauge, &TForm14::analysisFailed};
    bool companionsHiddenWhileReading = false;

    GaugeRun() {
        main.show();
        optimizer.show();
        gauge.setHiddenWhileShown({&main, &optimizer});
    }
    void run(const QString& stats, const ClassicInputs& inputs) {
        gauge.analizar(stats, std::nullopt, inputs);
        companionsHiddenWhileReading = gauge.isVisible() && main.isHidden() && optimizer.isHidden();
        for (int i = 0; i < 200 && gauge.running(); ++i) QTest::qWait(20);
        QCoreApplication::processEvents();
    }
};

}  // namespace

TEST(LogGaugeWindow, GaugeCountsFromOneToOneHundred) {
    EXPECT_EQ(TForm14::gaugeValue(1, 200), 1);
    EXPECT_EQ(TForm14::gaugeValue(100, 200), 51);
    EXPECT_EQ(TForm14::gaugeValue(199, 200), 100);
    EXPECT_EQ(TForm14::gaugeValue(200, 200), 100);
    EXPECT_EQ(TForm14::gaugeValue(0, 0), 0);
}

TEST(LogGaugeWindow, ReadsShowsTheEndAndDivides) {
    GaugeRun r;
    r.run(test::fixture(QStringLiteral("xvid/xvid137_native_2pass1.stats")), {200, {0, 20, 180, 199}});
    EXPECT_TRUE(r.companionsHiddenWhileReading);
    ASSERT_EQ(r.finished.count(), 1);
    const auto result = r.finished.at(0).at(0).value<ClassicResult>();
    EXPECT_EQ(result.joinLine(), QStringLiteral("a+b+c"));
    EXPECT_EQ(r.gauge.Gauge1->value(), 100);
    EXPECT_FALSE(r.gauge.isVisible());
    EXPECT_TRUE(r.main.isVisible());
    EXPECT_TRUE(r.optimizer.isVisible());
    ASSERT_EQ(r.messages.messages().size(), 1u);
    EXPECT_EQ(r.messages.messages()[0].kind, MessageKind::Box);
    EXPECT_EQ(r.messages.messages()[0].caption, QStringLiteral("OK"));
}

TEST(LogGaugeWindow, AnUnreadableFileShowsTheReasonAndBringsTheWindowsBack) {
    QTemporaryDir dir;
    const QString cut = dir.filePath(QStringLiteral("optimo.stats"));
    QFile f(cut);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# XviD 2pass stat file\n# x\n\ni 2 1620 0 0\n");
    f.close();
    for (const QString& path : {dir.filePath(QStringLiteral("missing.stats")), cut}) {
        GaugeRun r;
        r.run(path, {200, {}});
        EXPECT_EQ(r.finished.count(), 0);
        ASSERT_EQ(r.failed.count(), 1);
        ASSERT_EQ(r.messages.messages().size(), 1u);
        EXPECT_EQ(r.messages.messages()[0].kind, MessageKind::BoxError);
        EXPECT_EQ(r.messages.messages()[0].caption, QStringLiteral("Error"));
        EXPECT_TRUE(r.messages.messages()[0].text.contains(QFileInfo(path).fileName()))
            << qPrintable(r.messages.messages()[0].text);
        EXPECT_TRUE(r.main.isVisible());
        EXPECT_TRUE(r.optimizer.isVisible());
    }
}

TEST(LogGaugeWindow, AStatisticsFileTooShortForTheFilmFailsAfterReading) {
    GaugeRun r;
    r.run(test::fixture(QStringLiteral("xvid/xvid137_native_2pass1.stats")), {400, {}});
    ASSERT_EQ(r.failed.count(), 1);
    ASSERT_EQ(r.messages.messages().size(), 2u);  // the reading ended, then the division failed
    EXPECT_EQ(r.messages.messages()[1].kind, MessageKind::BoxError);
    EXPECT_TRUE(r.failed.at(0).at(0).toString().contains(QStringLiteral("200 frames")));
}

TEST(LogGaugeWindow, ClosingTheGaugeCancelsWithoutAMessage) {
    GaugeRun r;
    QSignalSpy cancelled(&r.gauge, &TForm14::analysisCancelled);
    r.gauge.analizar(test::fixture(QStringLiteral("xvid/xvid137_native_2pass1.stats")), std::nullopt,
                     {200, {0, 20, 180, 199}});
    r.gauge.close();
    for (int i = 0; i < 200 && r.gauge.running(); ++i) QTest::qWait(20);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(r.finished.count(), 0);
    EXPECT_TRUE(r.messages.messages().empty());
    EXPECT_TRUE(r.main.isVisible());
}
