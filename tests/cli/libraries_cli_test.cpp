// The command-line tools start without the libraries they do not use on their common paths: Qt's
// GUI and widget libraries, and libavformat (which is opened when an AVI file is read or written).
#include <gtest/gtest.h>
#include <QProcess>
#include <QRegularExpression>

#include "test_support.h"

namespace enc::test {
namespace {

// The shared libraries PROGRAM names as needed (its dynamic section, as readelf prints it).
QStringList neededLibraries(const QString& program) {
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), binary(program)});
    if (!readelf.waitForFinished(30000) || readelf.exitCode() != 0) {
        ADD_FAILURE() << "readelf failed on " << program.toStdString();
        return {};
    }
    QStringList needed;
    const QRegularExpression line(QStringLiteral(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"));
    for (auto it = line.globalMatch(QString::fromUtf8(readelf.readAllStandardOutput())); it.hasNext();)
        needed << it.next().captured(1);
    return needed;
}

TEST(CommandLineLibraries, ToolsLoadNeitherQtGuiNorLibavformat) {
    for (const QString& program : QStringList{"encuadrometro-cli", "avs2avi", "encuadrometro-d2v"}) {
        SCOPED_TRACE(program.toStdString());
        const QStringList needed = neededLibraries(program);
        EXPECT_TRUE(needed.contains(QStringLiteral("libQt6Core.so.6"))) << qPrintable(needed.join(' '));
        for (const QString& library : needed) {
            EXPECT_FALSE(library.startsWith(QStringLiteral("libQt6Gui")) ||
                         library.startsWith(QStringLiteral("libQt6Widgets")) ||
                         library.startsWith(QStringLiteral("libavformat")))
                << qPrintable(library);
        }
    }
}

}  // namespace
}  // namespace enc::test
