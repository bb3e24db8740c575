// The tools against hostile inputs and outputs: outputs that are FIFOs (written into, never
// replaced), outputs that are their own inputs, films too short for a frame, headers that claim
// more than the file holds, scripts and subtitles that would take without end, and signals that
// come while a large settings file loads. Hangs are bounded by the harness's time-out; no speed
// is asserted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include "test_support.h"
#include "tool_run.h"

namespace enc::test {
namespace {

bool isFifo(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// A reader of a FIFO ("cat"), as a program reading the tool's output would be.
class FifoReader {
public:
    explicit FifoReader(const QString& path) {
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        cat_.start(QStringLiteral("cat"), {path});
        EXPECT_TRUE(cat_.waitForStarted());
    }
    QByteArray bytes() {
        cat_.waitForFinished(60000);
        return cat_.readAllStandardOutput();
    }

private:
    QProcess cat_;
};

class HostileInputs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        // A short PAL DVD film and a 50-frame MPEG-4 AVI.
        ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25", "-frames:v", "50", "-c:v",
                            "mpeg2video", "-g", "12", "-f", "vob", path("film.vob")}));
        ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-frames:v", "50", "-c:v",
                            "mpeg4", "-f", "avi", path("film.avi")}));
        ASSERT_TRUE(writeBytes(path("blank.avs"),
                               "BlankClip(length=10, width=64, height=48, pixel_type=\"YV12\")\n"));
    }
    static void TearDownTestSuite() { delete dir; }
    static bool ffmpeg(QStringList args) {
        QProcess p;
        p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args);
        return p.waitForFinished(120000) && p.exitCode() == 0;
    }
    static QString path(const char* name) { return dir->filePath(QLatin1String(name)); }
    // The user's settings in a file of the test's own.
    QProcessEnvironment toolEnvironment(const QString& store) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ENCUADROMETRO_REGISTRY"), store);
        env.insert(QStringLiteral("ENCUADROMETRO_HOME"), scratch.path());
        return env;
    }

    static QTemporaryDir* dir;
    QTemporaryDir scratch;
};
QTemporaryDir* HostileInputs::dir = nullptr;

TEST_F(HostileInputs, OutputsThatAreFifosAreWrittenIntoNeverReplaced) {
    const struct {
        QString tool;
        QStringList args;  // "%FIFO" stands for the FIFO
        const char* name;
        QByteArray starts;
    } cases[] = {
        {"encuadrometro-cli", {"render", path("blank.avs"), "-o", "%FIFO"}, "out.y4m", "YUV4MPEG2 "},
        {"encuadrometro-cli", {"frame", path("blank.avs"), "3", "%FIFO"}, "frame.png", "\x89PNG"},
        {"encuadrometro-d2v", {"%FIFO", path("film.vob")}, "film.d2v", "DVD2AVIProjectFile"},
        {"avs2avi",
         {path("blank.avs"), scratch.filePath("blank.avi"), "-w", "-q", "-s", "%FIFO"},
         "codec.reg",
         "REGEDIT4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString fifo = scratch.filePath(QLatin1String(c.name));
        FifoReader reader(fifo);
        QStringList args = c.args;
        args.replaceInStrings(QStringLiteral("%FIFO"), fifo);
        const ToolRun r = runTool(c.tool, args, {toolEnvironment(scratch.filePath("registry.reg"))});
        EXPECT_EQ(r.status, 0) << qPrintable(r.err);
        EXPECT_TRUE(reader.bytes().startsWith(c.starts));
        EXPECT_TRUE(isFifo(fifo)) << "the FIFO is still there, not replaced by a file";
        EXPECT_FALSE(
            QDir(scratch.path()).entryList({QStringLiteral(".*part*")}, QDir::Files | QDir::Hidden).size())
            << "no temporary file left";
    }
}

TEST_F(HostileInputs, EachRefusalExitsWithItsStatusAndOneLineSayingWhy) {
    // A good project that a failed run must leave as it is.
    const QString project = scratch.filePath("keep.d2v");
    ASSERT_EQ(runTool("encuadrometro-d2v", {project, path("film.vob")}).status, 0);
    const QByteArray goodProject = fileBytes(project);
    // A film cut to its first 2 KB: a pack or so, no whole frame.
    ASSERT_TRUE(writeBytes(scratch.filePath("cut2k.vob"), fileBytes(path("film.vob")).left(2048)));
    // A film named like its own project.
    const QString selfNamed = scratch.filePath("self.d2v");
    ASSERT_TRUE(QFile::copy(path("film.vob"), selfNamed));
    const QByteArray film = fileBytes(selfNamed);
    // A function that calls itself twice per level, 2^41 calls deep in all.
    const QString endless = scratch.filePath("endless.avs");
    ASSERT_TRUE(writeBytes(endless,
                           "function f(int n) { return n > 40 ? 0 : f(n + 1) + f(n + 1) }\n"
                           "BlankClip(length=f(0) + 10, width=64, height=48)\n"));
    // 200,000 subtitle lines shown at once.
    QByteArray srt;
    for (int i = 1; i <= 200000; ++i) srt += QByteArray::number(i) + "\n00:00:00,000 --> 00:00:05,000\nx\n\n";
    ASSERT_TRUE(writeBytes(scratch.filePath("crowd.srt"), srt));
    const QString crowded = scratch.filePath("crowd.avs");
    ASSERT_TRUE(writeBytes(crowded, "BlankClip(length=10, width=64, height=48).TextSub(\"" +
                                        QFile::encodeName(scratch.filePath("crowd.srt")) + "\")\n"));
    const QString script = scratch.filePath("same.avs");
    ASSERT_TRUE(QFile::copy(path("blank.avs"), script));

    const struct {
        QString tool;
        QStringList args;
        int status;
        const char* says;
    } cases[] = {
        {"encuadrometro-d2v", {project, scratch.filePath("cut2k.vob")}, 2, "holds no complete frame"},
        {"encuadrometro-d2v", {selfNamed, selfNamed}, 2, "would overwrite its own film"},
        {"encuadrometro-cli", {"render", script, "-o", script}, 2, "is the script itself"},
        {"encuadrometro-cli", {"frame", script, "0", script}, 2, "would overwrite the film itself"},
        {"avs2avi", {script, script, "-w"}, 2, "same file as an input"},
        {"avs2avi", {script, scratch.filePath("o.avi"), "-w", "-s", script}, 2, "same file as an input"},
        {"encuadrometro-cli", {"render", endless}, 2, "too many steps"},
        {"encuadrometro-cli", {"render", crowded}, 2, "200000 lines at once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun r = runTool(c.tool, c.args, {toolEnvironment(scratch.filePath("registry.reg"))});
        EXPECT_EQ(r.status, c.status) << qPrintable(r.err);
        // The reason comes in the last line of the tool's own (a script's error then names where
        // it arose in lines of its own).
        const QString reason =
            r.err.trimmed().section(QLatin1Char('\n'), c.tool == "encuadrometro-d2v" ? -1 : 0, -1);
        EXPECT_TRUE(reason.section(QLatin1Char('\n'), 0, 0).contains(QLatin1String(c.says)))
            << qPrintable(r.err);
    }
    // A statistics file name of 5,000 characters: the reason, not "avs2avi: " alone.
    const QString longStats = scratch.filePath("long.reg");
    ASSERT_TRUE(writeBytes(longStats,
                           "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\GNU\\XviD]\r\n"
                           "\"mode\"=dword:00000001\r\n\"stats\"=\"" +
                               QByteArray(5000, 'a') + "\"\r\n"));
    const ToolRun tooLong =
        runTool("avs2avi", {script, scratch.filePath("o.avi"), "-w", "-q"}, {toolEnvironment(longStats)});
    EXPECT_EQ(tooLong.status, 1) << qPrintable(tooLong.err);
    EXPECT_TRUE(tooLong.err.trimmed().endsWith(QLatin1String("the name is too long for the file system")))
        << qPrintable(tooLong.err.right(200));
    EXPECT_EQ(fileBytes(project), goodProject) << "the earlier project is kept";
    EXPECT_EQ(fileBytes(selfNamed), film);
    EXPECT_EQ(fileBytes(script), fileBytes(path("blank.avs")));
}

// An AVI whose headers claim 2^31 - 1 frames of a 50-frame file counts what its index holds.
TEST_F(HostileInputs, AnAvisFrameCountComesFromItsIndex) {
    QByteArray avi = fileBytes(path("film.avi"));
    const qsizetype avih = avi.indexOf("avih");
    const qsizetype strh = avi.indexOf("strh");
    ASSERT_GT(avih, 0);
    ASSERT_GT(strh, 0);
    const char claim[4] = {'\xff', '\xff', '\xff', '\x7f'};
    avi.replace(avih + 8 + 16, 4, claim, 4);  // dwTotalFrames
    avi.replace(strh + 8 + 32, 4, claim, 4);  // dwLength
    const QString liar = scratch.filePath("liar.avi");
    ASSERT_TRUE(writeBytes(liar, avi));
    const ToolRun r = runTool("encuadrometro-cli", {"probe", liar});
    ASSERT_EQ(r.status, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.contains(QLatin1String("\nframes=50\n"))) << qPrintable(r.out);
}

// SIGTERM while avs2avi loads a settings file of 300,000 values ends it as a cancel.
TEST_F(HostileInputs, ASignalWhileALargeSettingsFileLoadsEndsTheTool) {
    QByteArray store = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n";
    store.reserve(12 * 1024 * 1024);
    for (int i = 0; i < 300000; ++i) store += "\"k" + QByteArray::number(i) + "\"=dword:00000001\r\n";
    const QString storePath = scratch.filePath("large.reg");
    ASSERT_TRUE(writeBytes(storePath, store));
    QProcess tool;
    tool.setProcessEnvironment(toolEnvironment(storePath));
    tool.start(binary("avs2avi"), {path("blank.avs"), scratch.filePath("never.avi"), "-w", "-q"});
    ASSERT_TRUE(tool.waitForStarted());
    QThread::msleep(500);
    if (tool.state() != QProcess::NotRunning && tool.processId() > 0)
        ::kill(static_cast<pid_t>(tool.processId()), SIGTERM);
    ASSERT_TRUE(tool.waitForFinished(120000));
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    if (tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
        GTEST_SKIP() << "the whole run ended before the signal came";
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << "the signal is handled, not fatal";
    EXPECT_EQ(tool.exitCode(), 3) << qPrintable(err);
    EXPECT_TRUE(err.contains(QLatin1String("avs2avi: cancelled"))) << qPrintable(err);
    EXPECT_FALSE(QFile::exists(scratch.filePath("never.avi")));
    EXPECT_EQ(fileBytes(storePath), store) << "the settings file is only read";
}

// Runs TOOL with arguments as raw bytes (QProcess could only pass UTF-8 text).
ToolRun runToolRaw(const QString& tool, const std::vector<QByteArray>& args, const QProcessEnvironment& env) {
    const QByteArray program = QFile::encodeName(binary(tool));
    std::vector<char*> argv{const_cast<char*>(program.constData())};
    for (const QByteArray& a : args) argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    std::vector<QByteArray> envText;
    for (const QString& e : env.toStringList()) envText.push_back(e.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    int errPipe[2];
    if (::pipe(errPipe) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(errPipe[1]);
    QByteArray err;
    char buffer[4096];
    for (ssize_t got; spawned == 0 && (got = ::read(errPipe[0], buffer, sizeof buffer)) > 0;)
        err.append(buffer, got);
    ::close(errPipe[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid) return {};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}, QString::fromUtf8(err)};
}

TEST_F(HostileInputs, ANameThatIsNotUtf8IsSaidSoNotCalledMissing) {
    // Files that exist under Latin-1 names ("película"), as a copy from an old disc would have them.
    const QByteArray folder = QFile::encodeName(scratch.path()) + '/';
    const auto latin1Copy = [&](const char* from, const QByteArray& name) {
        const QByteArray bytes = fileBytes(path(from));
        const int fd = ::open((folder + name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
        ::close(fd);
        return folder + name;
    };
    const QByteArray vob = latin1Copy("film.vob",
                                      "pel\xED"
                                      "cula.vob");
    const QByteArray avi = latin1Copy("film.avi",
                                      "pel\xED"
                                      "cula.avi");
    const QByteArray avs = latin1Copy("blank.avs",
                                      "pel\xED"
                                      "cula.avs");
    const QByteArray project = folder + "film.d2v";
    const QByteArray output = folder + "out.avi";
    const QProcessEnvironment env = toolEnvironment(scratch.filePath("store.reg"));
    const struct {
        const char* tool;
        std::vector<QByteArray> args;
    } cases[] = {
        {"encuadrometro-d2v", {project, vob}},
        {"encuadrometro-d2v",
         {folder + "pel\xED"
                   "cula.d2v",
          QFile::encodeName(path("film.vob"))}},
        {"encuadrometro-cli", {"probe", avi}},
        {"encuadrometro-cli", {"frame", avi, "3", folder + "f.png"}},
        {"avs2avi", {avs, output, "-w", "-q"}},
    };
    for (const auto& c : cases) {
        const ToolRun r = runToolRaw(QLatin1String(c.tool), c.args, env);
        const std::string said = c.tool + (" -> " + r.err.toStdString());
        EXPECT_EQ(r.status, 2) << said;
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << said;
        EXPECT_TRUE(r.err.contains(QStringView(u"pel\uFFFDcula"))) << said;
        EXPECT_TRUE(r.err.contains(QLatin1String("not valid UTF-8 and cannot be opened"))) << said;
    }
    EXPECT_FALSE(QFile::exists(QFile::decodeName(project)));
    EXPECT_FALSE(QFile::exists(QFile::decodeName(output)));
    EXPECT_FALSE(QFile::exists(scratch.filePath("f.png")));
    for (const QByteArray& name : {vob, avi, avs}) ::unlink(name.constData());  // out of Qt's reach
}

}  // namespace
}  // namespace enc::test
