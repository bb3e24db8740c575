// avs2avi runs that do not end well: a full disk (a tmpfs filled to the brim, mounted in a private
// mount namespace with unshare, so the test needs no privileges and leaves nothing mounted), a
// hang-up and a hard kill.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "test_support.h"

namespace enc::test {
namespace {

TEST(Avs2AviFullDisk, AFirstPassKeepsTheEarlierStatisticsAndSaysDiskFull) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray earlier =
        "# XviD 2pass stat file (core version 1.3.7)\n# Please do not modify this file\n\n"
        "i 2 99 0 0 900 40\np 3 1 90 8 300 20\n";
    ASSERT_TRUE(writeBytes(dir.filePath("earlier.stats"), earlier));
    ASSERT_TRUE(writeBytes(
        dir.filePath("film.avs"),
        "BlankClip(length=400, width=320, height=240, pixel_type=\"YV12\", fps=25, color=$305070)\r\n"));
    ASSERT_TRUE(
        writeBytes(dir.filePath("registry.reg"),
                   "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\GNU\\XviD]\r\n\"mode\"=dword:00000001\r\n"
                   "\"stats\"=\"film.stats\"\r\n"));
    QDir(dir.path()).mkdir("work");
    // The work folder becomes a small tmpfs holding the earlier statistics and a filler that takes
    // every free block; the AVI goes to the real disk, so only the statistics meet the full disk.
    const QString shell = QStringLiteral(
        "mount -t tmpfs -o size=256k tmpfs work || exit 97\n"
        "cp earlier.stats work/film.stats\n"
        "dd if=/dev/zero of=work/fill bs=4096 2>/dev/null\n"
        "ENCUADROMETRO_HOME=$PWD/work ENCUADROMETRO_REGISTRY=$PWD/registry.reg \"$0\" film.avs out.avi -w "
        "-q\n"
        "echo $? > status\n"
        "cp work/film.stats after.stats\n"
        "ls -A work > listing\n");
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral("unshare"), {"-Urm", "sh", "-c", shell, binary(QStringLiteral("avs2avi"))});
    ASSERT_TRUE(p.waitForFinished(300000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (p.exitCode() == 97 || (p.exitCode() != 0 && !QFile::exists(dir.filePath("status"))))
        GTEST_SKIP() << "no private tmpfs here: " << qPrintable(err);
    EXPECT_EQ(readBytes(dir.filePath("status")).trimmed(), "1") << qPrintable(err);
    EXPECT_TRUE(err.contains(QStringLiteral("disk full"))) << qPrintable(err);
    EXPECT_EQ(err.trimmed().count(QLatin1Char('\n')), 0) << "one line: " << qPrintable(err);
    EXPECT_EQ(readBytes(dir.filePath("after.stats")), earlier);
    EXPECT_EQ(readBytes(dir.filePath("listing")), "fill\nfilm.stats\n") << "no temporary file is left";
    EXPECT_FALSE(QFile::exists(dir.filePath("out.avi")));
}

QStringList partFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

TEST(Avs2AviInterrupted, AHangUpStopsCleanlyAndAKillsLeftoversGoNextTime) {
    QTemporaryDir dir;
    ASSERT_TRUE(
        writeBytes(dir.filePath("long.avs"),
                   "BlankClip(length=100000, width=320, height=240, pixel_type=\"YV12\", fps=25)\r\n"));
    ASSERT_TRUE(writeBytes(dir.filePath("short.avs"),
                           "BlankClip(length=10, width=320, height=240, pixel_type=\"YV12\", fps=25)\r\n"));
    ASSERT_TRUE(writeBytes(dir.filePath("registry.reg"), "REGEDIT4\r\n"));
    const auto start = [&](QProcess& p, const char* script) {
        p.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ENCUADROMETRO_HOME", dir.path());
        env.insert("ENCUADROMETRO_REGISTRY", dir.filePath("registry.reg"));
        p.setProcessEnvironment(env);
        p.start(binary(QStringLiteral("avs2avi")), {script, "out.avi", "-w", "-q"});
    };
    const auto startLong = [&](QProcess& p) {
        start(p, "long.avs");
        return p.waitForStarted() && p.waitForReadyRead(30000);  // the first progress line
    };
    for (const int signal : {SIGHUP, SIGKILL}) {
        QProcess p;
        ASSERT_TRUE(startLong(p));
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(30000));
        if (signal == SIGHUP) {
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "a hang-up cancels like SIGTERM";
            EXPECT_TRUE(partFiles(dir.path()).isEmpty()) << qPrintable(partFiles(dir.path()).join(' '));
        } else {
            EXPECT_EQ(partFiles(dir.path()).size(), 1) << "a killed run cannot clean up";
        }
    }
    // The next run to that output removes what the killed one left, and nothing else.
    ASSERT_TRUE(writeBytes(dir.filePath(".other.avi.123456.part"), "someone else's"));
    QProcess next;
    start(next, "short.avs");
    ASSERT_TRUE(next.waitForFinished(60000));
    EXPECT_EQ(next.exitCode(), 0) << next.readAllStandardError().constData();
    EXPECT_EQ(partFiles(dir.path()), QStringList{".other.avi.123456.part"});
}

}  // namespace
}  // namespace enc::test
