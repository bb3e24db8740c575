// What every program of the package answers to --help, --version and options it does not know.
#include <gtest/gtest.h>
#include <QProcess>

#include "test_support.h"

namespace enc::test {
namespace {

struct ToolRun {
    int status;
    QString out;
    QString err;
};

ToolRun run(const QString& program, const QStringList& args) {
    QProcess process;
    // The window program answers --help and --version before it needs a display.
    process.start(binary(program), args);
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

const QStringList kPrograms = {"encuadrometro", "encuadrometro-cli", "avs2avi", "encuadrometro-d2v"};

TEST(CommandLineManners, HelpAndVersionGoToStdout) {
    for (const QString& program : kPrograms) {
        SCOPED_TRACE(program.toStdString());
        const ToolRun help = run(program, {QStringLiteral("--help")});
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: ") + program + QLatin1Char(' ')))
            << qPrintable(help.out);
        EXPECT_TRUE(help.err.isEmpty()) << qPrintable(help.err);

        const ToolRun version = run(program, {QStringLiteral("--version")});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, program + QStringLiteral(" 0.9.4\n"));
    }
    // --help after other words still answers.
    EXPECT_EQ(
        run(QStringLiteral("encuadrometro-cli"), {QStringLiteral("plan"), QStringLiteral("--help")}).status,
        0);
}

TEST(CommandLineManners, UnknownOptionsGiveUsageAndStatus2) {
    const struct {
        const char* program;
        QStringList args;
    } cases[] = {
        {"encuadrometro-cli", {"--bogus"}},
        {"encuadrometro-cli", {}},
        {"avs2avi", {"a.avs", "b.avi", "-w", "-z"}},
        {"encuadrometro-d2v", {"-x", "out.d2v", "in.m2v"}},
        {"encuadrometro-d2v", {"--bogus", "out.d2v", "in.m2v"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args.join(' ').toStdString());
        const ToolRun r = run(QString::fromLatin1(c.program), c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.isEmpty()) << qPrintable(r.out);
        EXPECT_TRUE(r.err.contains(QStringLiteral("usage: "))) << qPrintable(r.err);
    }
}

}  // namespace
}  // namespace enc::test
