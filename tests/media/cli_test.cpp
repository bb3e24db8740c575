// encuadrometro-cli probe / frame and encuadrometro-d2v as whole programs.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <unistd.h>

#include "media/d2v_decoder.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace {

struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs a program of the build in a comma locale: command-line numbers keep the point anyway.
ProgramRun run(const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "es_ES.UTF-8");
    env.insert("LANG", "es_ES.UTF-8");
    p.setProcessEnvironment(env);
    p.start(enc::test::binary(program), args);
    if (!p.waitForFinished(60000)) return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Runs a program of the build with its stderr on a pseudo-terminal (stdout discarded); what the
// terminal received.
QByteArray stderrOnTerminal(const QString& program, const QStringList& args) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "no pseudo-terminal";
    std::vector<std::string> words{enc::test::binary(program).toStdString()};
    for (const QString& a : args) words.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, slave, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, master);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    QByteArray seen;
    char buffer[4096];
    for (ssize_t got; spawned == 0 && (got = ::read(master, buffer, sizeof buffer)) > 0;)
        seen.append(buffer, got);
    ::close(master);
    if (spawned == 0) waitpid(pid, nullptr, 0);
    return seen;
}

}  // namespace

TEST(CommandLine, IndexProbeAndFetchAFrame) {
    QTemporaryDir dir;
    const QString vob = dir.filePath("film.vob");
    const QString d2v = dir.filePath("film.d2v");
    ASSERT_TRUE(enc::test::makePalProgramStream(vob, 62));

    ProgramRun r = run("encuadrometro-d2v", {d2v, vob});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // A pipe gets the summary, no progress rewritten with carriage returns; then the sound track
    // written beside the project (the encoder starts the MPEG audio 10 ms before the picture).
    const QString track = dir.filePath("film TC0 1_0ch 192Kbps DELAY -10ms.mpa");
    EXPECT_EQ(r.err, QStringLiteral("wrote %1: 62 pictures in 6 GOPs\nwrote %2\n").arg(d2v, track))
        << r.err.toStdString();
    ASSERT_TRUE(QFile::exists(d2v));
    EXPECT_TRUE(QFile::exists(track));

    r = run("encuadrometro-cli", {"probe", d2v});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
              "width=352\nheight=288\nframes=60\nfps=25\nseconds=2\naspect=1.81\n"
              "audio=1 codec=mp2 channels=1 kbps=192 delay_ms=-10\n");
    r = run("encuadrometro-cli", {"probe", d2v, "--frame-shape", "4:3"});
    EXPECT_TRUE(r.out.contains("aspect=1.33\n")) << r.out.toStdString();

    const QString png = dir.filePath("frame.png");
    r = run("encuadrometro-cli", {"frame", d2v, "37", png});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QImage image(png);
    ASSERT_FALSE(image.isNull());
    image = image.convertToFormat(QImage::Format_BGR888);
    enc::media::D2vDecoder decoder;
    ASSERT_TRUE(decoder.open(d2v));
    const std::uint8_t* bgr = decoder.frame(37);
    ASSERT_TRUE(bgr);
    for (int y = 0; y < image.height(); ++y)
        ASSERT_EQ(0, std::memcmp(image.constScanLine(y), bgr + static_cast<size_t>(y) * 352 * 3, 352 * 3))
            << "row " << y;
}

// MPEG-2 files and DVD folders open as the window opens them: indexed into a project first.
TEST(CommandLine, MpegFilesAndDvdFoldersOpenDirectly) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("DVD/VIDEO_TS"));
    const QString vob = dir.filePath("DVD/VIDEO_TS/VTS_01_1.VOB");
    // Anamorphic 16:9: the pixels are wider than tall.
    ASSERT_TRUE(enc::test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25", "-frames:v", "30",
                                      "-c:v", "mpeg2video", "-aspect", "16:9", "-f", "dvd", vob}));
    ProgramRun r = run("encuadrometro-cli", {"probe", "--", vob});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "width=352\nheight=288\nframes=28\nfps=25\nseconds=1\naspect=1.81\n");
    EXPECT_TRUE(QFile::exists(dir.filePath("DVD/VIDEO_TS/VTS_01.d2v")));  // beside the film
    r = run("encuadrometro-cli", {"probe", dir.filePath("DVD")});
    EXPECT_TRUE(r.out.contains("\nframes=28\n")) << r.err.toStdString();

    // "-" is standard output.
    QProcess frame;
    frame.start(enc::test::binary("encuadrometro-cli"), {"frame", vob, "3", "-"});
    ASSERT_TRUE(frame.waitForFinished(60000));
    ASSERT_EQ(frame.exitCode(), 0) << frame.readAllStandardError().data();
    QImage image;
    ASSERT_TRUE(image.loadFromData(frame.readAllStandardOutput(), "PNG"));
    image = image.convertToFormat(QImage::Format_BGR888);
    enc::media::D2vDecoder decoder;
    ASSERT_TRUE(decoder.open(dir.filePath("DVD/VIDEO_TS/VTS_01.d2v")));
    const std::uint8_t* bgr = decoder.frame(3);
    ASSERT_TRUE(bgr);
    for (int y = 0; y < image.height(); ++y)
        ASSERT_EQ(0, std::memcmp(image.constScanLine(y), bgr + static_cast<size_t>(y) * 352 * 3, 352 * 3));

    // Open-ended ranges; the stream header gives the pixel shape (16:9 over 352 x 288).
    const struct {
        const char* frames;
        int count;
    } ranges[] = {{"25-", 3}, {"-2", 3}, {"4-6", 3}};
    for (const auto& range : ranges) {
        QProcess render;
        render.start(enc::test::binary("encuadrometro-cli"),
                     {"render", vob, "--frames", range.frames, "-o", "-"});
        ASSERT_TRUE(render.waitForFinished(60000));
        EXPECT_EQ(render.exitCode(), 0);
        const QByteArray stream = render.readAllStandardOutput();
        EXPECT_TRUE(stream.startsWith("YUV4MPEG2 W352 H288 F25:1 Ip A16:11 C420jpeg\n"))
            << stream.left(60).data();
        EXPECT_EQ(stream.count("FRAME\n"), range.count) << range.frames;
        EXPECT_TRUE(render.readAllStandardError().startsWith(QByteArray("frames=") +
                                                             QByteArray::number(range.count) + '\n'))
            << range.frames;
    }
    r = run("encuadrometro-cli", {"render", vob, "--frames", "-"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("not a range")) << r.err.toStdString();
}

TEST(CommandLine, ProgressOnlyOnATerminalAndNotWhenQuiet) {
    QTemporaryDir dir;
    const QString vob = dir.filePath("film.vob");
    ASSERT_TRUE(enc::test::makePalProgramStream(vob, 30));
    const QByteArray indexing = stderrOnTerminal("encuadrometro-d2v", {dir.filePath("a.d2v"), vob});
    EXPECT_TRUE(indexing.contains("\rindexing: 100%")) << indexing.data();
    EXPECT_TRUE(indexing.contains("wrote ")) << indexing.data();
    const QByteArray quiet = stderrOnTerminal("encuadrometro-d2v", {"-q", dir.filePath("b.d2v"), vob});
    EXPECT_FALSE(quiet.contains("indexing")) << quiet.data();
    EXPECT_TRUE(quiet.contains("wrote ")) << quiet.data();

    const QByteArray rendering = stderrOnTerminal("encuadrometro-cli", {"render", dir.filePath("a.d2v")});
    EXPECT_TRUE(rendering.contains("\rframe 28/28, ")) << rendering.data();
    EXPECT_TRUE(rendering.contains(" fps, 0:00 left")) << rendering.data();
    EXPECT_FALSE(
        stderrOnTerminal("encuadrometro-cli", {"render", "-q", dir.filePath("a.d2v")}).contains('\r'));
    const ProgramRun piped = run("encuadrometro-cli", {"render", dir.filePath("a.d2v")});
    EXPECT_EQ(piped.status, 0);
    EXPECT_FALSE(piped.err.contains('\r')) << piped.err.toStdString();
}

TEST(CommandLine, NtscRateKeepsItsPointInACommaLocale) {
    QTemporaryDir dir;
    const QString m2v = dir.filePath("ntsc.m2v");
    const QString d2v = dir.filePath("ntsc.d2v");
    ASSERT_TRUE(enc::test::makeSoftPulldownElementaryStream(m2v, 24));
    ASSERT_EQ(run("encuadrometro-d2v", {d2v, m2v}).status, 0);
    const ProgramRun r = run("encuadrometro-cli", {"probe", d2v});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("\nfps=29.97\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\nframes=27\n")) << r.out.toStdString();

    // Forced FILM: one frame per picture at four fifths of the rate.
    const QString film = dir.filePath("film.d2v");
    ASSERT_EQ(run("encuadrometro-d2v", {"--forced-film", film, m2v}).status, 0);
    const ProgramRun f = run("encuadrometro-cli", {"probe", film});
    EXPECT_TRUE(f.out.contains("\nfps=23.976\n")) << f.out.toStdString();
    EXPECT_TRUE(f.out.contains("\nframes=22\n")) << f.out.toStdString();
}

TEST(CommandLine, BadInputExitsWithStatusTwoAndOneLine) {
    QTemporaryDir dir;
    QFile text(dir.filePath("film.avi"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a film");
    text.close();
    const struct {
        const char* program;
        QStringList args;
        const char* says;
    } cases[] = {
        {"encuadrometro-cli", {"probe", text.fileName()}, "AVISource"},
        {"encuadrometro-cli",
         {"probe", dir.filePath("film.mkv")},
         "give a .d2v, .avi, .avs, .vob, .mpg or .m2v file"},
        {"encuadrometro-cli", {"probe"}, "usage"},
        {"encuadrometro-cli", {"probe", dir.filePath("none.d2v")}, "cannot read"},
        {"encuadrometro-cli", {"frame", dir.filePath("none.d2v"), "x", "o.png"}, "not a frame number"},
        {"encuadrometro-cli", {"frame", text.fileName(), "1", "o.png"}, "AVISource"},
        {"encuadrometro-d2v", {dir.filePath("o.d2v"), text.fileName()}, "not an MPEG-2"},
        {"encuadrometro-d2v", {dir.filePath("o.d2v")}, "usage"},
        {"encuadrometro-d2v", {dir.filePath("o.txt"), text.fileName()}, "must end in .d2v"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run(c.program, c.args);
        EXPECT_EQ(r.status, 2) << c.program << " " << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("o.d2v")));
}

TEST(CommandLine, ADamagedFilmGivesNoDecoderChatter) {
    QTemporaryDir dir;
    const QString vob = dir.filePath("film.vob");
    ASSERT_TRUE(enc::test::makePalProgramStream(vob, 100));
    QFile film(vob);
    ASSERT_TRUE(film.open(QIODevice::ReadWrite));
    QByteArray bytes = film.readAll();
    // Stretches of noise through the pictures: the decoder has much to warn about.
    std::uint32_t noise = 7;
    for (qsizetype at = 20000; at + 1500 < bytes.size() - 4000; at += 30000)
        for (qsizetype i = at; i < at + 1500; ++i)
            bytes[i] = static_cast<char>((noise = noise * 1103515245u + 12345u) >> 24);
    film.seek(0);
    film.write(bytes);
    film.close();
    const QString d2v = dir.filePath("film.d2v");
    QFile script(dir.filePath("film.avs"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("Mpeg2Source(\"film.d2v\")\r\n");
    script.close();
    qputenv("ENCUADROMETRO_REGISTRY", dir.filePath("registry.reg").toLocal8Bit());
    qputenv("ENCUADROMETRO_HOME", dir.path().toLocal8Bit());

    const struct {
        const char* program;
        QStringList args;
    } runs[] = {
        {"encuadrometro-d2v", {d2v, vob}},
        {"encuadrometro-cli", {"probe", d2v}},
        {"encuadrometro-cli", {"frame", d2v, "50", dir.filePath("f.png")}},
        {"encuadrometro-cli", {"frame", d2v, "90", dir.filePath("f.png")}},
        {"encuadrometro-cli", {"autocrop", d2v}},
        {"avs2avi", {dir.filePath("film.avs"), dir.filePath("film.avi"), "-w", "-q"}},
    };
    for (const auto& r : runs) {
        const ProgramRun done = run(r.program, r.args);
        EXPECT_EQ(done.status, 0) << r.program << ": " << done.err.toStdString();
        // FFmpeg's own lines look like "[mpeg2video @ 0x55...] ac-tex damaged at 14 12".
        EXPECT_FALSE(done.err.contains(" @ 0x")) << r.program << ": " << done.err.toStdString();
    }
    qunsetenv("ENCUADROMETRO_REGISTRY");
    qunsetenv("ENCUADROMETRO_HOME");
}

TEST(CommandLine, ADamagedPictureIsNamedOnce) {
    QTemporaryDir dir;
    const QString vob = dir.filePath("film.vob");
    const QString d2v = dir.filePath("film.d2v");
    ASSERT_TRUE(enc::test::makePalProgramStream(vob, 100));
    ASSERT_EQ(run("encuadrometro-d2v", {d2v, vob}).status, 0);
    // The second half of the film blanked, its size kept: the project's GOPs there find no pictures.
    QFile film(vob);
    ASSERT_TRUE(film.open(QIODevice::ReadWrite));
    const qint64 size = film.size();
    film.seek(size / 2);
    film.write(QByteArray(static_cast<qsizetype>(size - size / 2), '\0'));
    film.close();
    QFile script(dir.filePath("film.avs"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("Mpeg2Source(\"film.d2v\")\r\n");
    script.close();
    qputenv("ENCUADROMETRO_REGISTRY", dir.filePath("registry.reg").toLocal8Bit());
    qputenv("ENCUADROMETRO_HOME", dir.path().toLocal8Bit());

    const struct {
        const char* program;
        QStringList args;
    } runs[] = {
        {"encuadrometro-cli", {"frame", d2v, "90", dir.filePath("f.png")}},
        {"encuadrometro-cli", {"render", script.fileName(), "-o", dir.filePath("out.yuv")}},
        {"encuadrometro-cli", {"autocrop", d2v}},
        {"avs2avi", {script.fileName(), dir.filePath("film.avi"), "-w", "-q"}},
    };
    const QRegularExpression frameNumber(QStringLiteral("frame \\d+:"));
    for (const auto& r : runs) {
        const ProgramRun done = run(r.program, r.args);
        const std::string said = r.program + (" -> " + done.err.toStdString());
        EXPECT_NE(done.status, 0) << said;
        EXPECT_EQ(done.err.count(QLatin1Char('\n')), 1) << said;
        EXPECT_EQ(done.err.count(frameNumber), 1) << said;
        EXPECT_TRUE(done.err.contains(QLatin1String("missing from the MPEG-2 stream")) ||
                    done.err.contains(QLatin1String("no I picture")))
            << said;
    }
    qunsetenv("ENCUADROMETRO_REGISTRY");
    qunsetenv("ENCUADROMETRO_HOME");
}
