// encuadrometro-cli queue: encodes added with their own codec settings, run in order to their
// outcomes, and a run killed part way that the next run resumes without a partial file.
#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

#include "media/ffmpeg.h"
#include "test_support.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace enc::test {
namespace {

// One finished call of the program. A status of -1 stands for a run that gave no exit code of its
// own: it timed out or crashed.
struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// The frame count sets how long an encode lasts: 20 frames are over at once, while 1000000 keep
// the encoder busy long enough to be killed or stopped part way.
QByteArray blankScript(int frames) {
    return QStringLiteral(
               "BlankClip(length=%1, width=160, height=120, pixel_type=\"YV12\", fps=25, "
               "color=$406080)\r\n")
        .arg(frames)
        .toUtf8();
}

// The interval goes in as eight hexadecimal digits padded with zeros, so 10 becomes 0000000a and
// 300 becomes 0000012c.
QByteArray registryWithKeyInterval(int frames) {
    return QStringLiteral(
               "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\GNU\\XviD]\r\n"
               "\"max_key_interval\"=dword:%1\r\n")
        .arg(frames, 8, 16, QLatin1Char('0'))
        .toUtf8();
}

// Key frames in an AVI, as libavformat reads them.
int keyFrames(const QString& path) {
    media::quietLog();
    AVFormatContext* ctx = nullptr;
    // A file that cannot be opened gives -1, which no expected count can match, so a missing
    // output fails the comparison and is not taken for a film without key frames.
    if (avformat_open_input(&ctx, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return -1;
    int keys = 0;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ctx, pkt) >= 0) {
        keys += (pkt->flags & AV_PKT_FLAG_KEY) ? 1 : 0;
        // Each successful read leaves the packet holding a reference to its data, which has to be
        // dropped before the packet is used for the next read.
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ctx);
    return keys;
}

// Each test gets its own temporary folder with a home, a registry file and the scripts and films.
// Every call starts a new process, so the queue passes from one call to the next through files
// alone, and a test can change the registry or a script between two calls.
class QueueCli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("home")));
        // The starting codec settings ask for a key frame every 10 frames; the settings test
        // counts on this value for its first encode.
        ASSERT_TRUE(writeBytes(registry(), registryWithKeyInterval(10)));
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString registry() const { return path(QStringLiteral("registry.reg")); }
    // Shared by queue() and by the tests that hold on to the process to kill or stop it, so both
    // kinds of run see the same home, registry and encoder. The working folder lets scripts and
    // outputs be named without a path.
    void prepare(QProcess& p) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ENCUADROMETRO_HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("ENCUADROMETRO_REGISTRY"), registry());
        env.insert(QStringLiteral("ENCUADROMETRO_AVS2AVI"), binary(QStringLiteral("avs2avi")));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir_.path());
    }
    // Runs one queue command to its end and gathers its output. It blocks, so a test that needs a
    // run still in progress starts its own QProcess after prepare().
    CliRun queue(const QStringList& args) const {
        QProcess p;
        prepare(p);
        p.start(binary(QStringLiteral("encuadrometro-cli")), QStringList{QStringLiteral("queue")} + args);
        if (!p.waitForFinished(240000)) {
            p.kill();
            // Waits for the killed process to be gone before the QProcess is destroyed.
            p.waitForFinished();
            return {-1, {}, QStringLiteral("still running after 240 s")};
        }
        // The exit code means something only after a normal exit, so a crash is turned into -1 and
        // cannot pass for one of the statuses the tests expect.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    // Returns nothing because ASSERT_EQ can only be used in a void function. A failed assertion
    // leaves this helper, not the test that called it.
    void add(const QString& script, const QString& output) const {
        const CliRun r = queue({QStringLiteral("add"), script, QStringLiteral("-o"), output});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }
    // Lists the temporary outputs in the test folder. The Hidden flag matters because names that
    // begin with a dot would otherwise be left out, and an empty list would prove nothing.
    QStringList partFiles() const {
        return QDir(dir_.path()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir dir_;
};

// A failed encode must not stop the ones behind it. The middle script names a filter that does not
// exist; adding it still succeeds, and the failure only shows when the queue runs.
TEST_F(QueueCli, ThreeEncodesRunInOrderWithTheirOutcomes) {
    ASSERT_TRUE(writeBytes(path(QStringLiteral("one.avs")), blankScript(20)));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("bad.avs")), "BlankClip(length=20)\r\nNoSuchFilter()\r\n"));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("three.avs")), blankScript(20)));
    add(QStringLiteral("one.avs"), QStringLiteral("one.avi"));
    add(QStringLiteral("bad.avs"), QStringLiteral("bad"));  // ".avi" is added
    add(QStringLiteral("three.avs"), QStringLiteral("three.avi"));

    const CliRun run = queue({QStringLiteral("run")});
    // One failure is enough for exit status 1, although the other two encodes finished.
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("done=2 failed=1 cancelled=0 waiting=0\n"));
    const qsizetype one = run.err.indexOf(QStringLiteral("job 1/3 one.avi: done"));
    const qsizetype bad = run.err.indexOf(QStringLiteral("job 2/3 bad.avi: failed: "));
    const qsizetype three = run.err.indexOf(QStringLiteral("job 3/3 three.avi: done"));
    // The positions in the error output give the order of the outcomes. indexOf() returns -1 for a
    // missing line, so the chain of comparisons also proves that the three lines are there.
    EXPECT_TRUE(one >= 0 && bad > one && three > bad) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("NoSuchFilter"))) << "the reason: " << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("one.avi"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("bad.avi"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("three.avi"))));

    const CliRun list = queue({QStringLiteral("list")});
    ASSERT_EQ(list.status, 0);
    const QStringList lines = list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << list.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("job=1 state=done ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("job=2 state=failed ")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral(" reason=")));
    // The listed size is compared with the file on disk.
    EXPECT_TRUE(lines[2].contains(QStringLiteral(" bytes=%1").arg(QFileInfo(path("three.avi")).size())));

    // Removing the failed one leaves a queue that has all succeeded.
    ASSERT_EQ(queue({QStringLiteral("remove"), QStringLiteral("2")}).status, 0);
    // Numbers are positions, not lasting names: once job 2 is gone the old job 3 is job 2, and 3
    // is out of range.
    EXPECT_EQ(queue({QStringLiteral("remove"), QStringLiteral("3")}).status, 2) << "only two are left";
    const CliRun again = queue({QStringLiteral("run")});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    // Nothing was waiting, yet the summary says done=2: it counts the whole queue, including
    // encodes finished by an earlier run.
    EXPECT_EQ(again.out, QStringLiteral("done=2 failed=0 cancelled=0 waiting=0\n"));
}

// Codec settings are captured when an encode is added. Both encodes use the same script and run
// together, so their key frames can differ only through the registry contents at the moment of
// each add.
TEST_F(QueueCli, AnEncodeKeepsTheCodecSettingsOfWhenItWasAdded) {
    ASSERT_TRUE(writeBytes(path(QStringLiteral("film.avs")), blankScript(30)));
    add(QStringLiteral("film.avs"), QStringLiteral("kept.avi"));
    // The codec dialog changes afterwards: the queued encode does not see it, a new one does.
    ASSERT_TRUE(writeBytes(registry(), registryWithKeyInterval(300)));
    add(QStringLiteral("film.avs"), QStringLiteral("later.avi"));
    const CliRun run = queue({QStringLiteral("run")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // Thirty frames with an interval of 10 have key frames at 0, 10 and 20.
    EXPECT_EQ(keyFrames(path(QStringLiteral("kept.avi"))), 3) << "a key frame every 10 frames";
    // An interval of 300 is longer than the film, which leaves just the first frame.
    EXPECT_EQ(keyFrames(path(QStringLiteral("later.avi"))), 1);

    // A settings file named with --settings serves the same way.
    const QString mine = path(QStringLiteral("mine.reg"));
    ASSERT_TRUE(writeBytes(mine, registryWithKeyInterval(15)));
    ASSERT_EQ(queue({QStringLiteral("add"), QStringLiteral("film.avs"), QStringLiteral("-o"),
                     QStringLiteral("named.avi"), QStringLiteral("--settings"), mine})
                  .status,
              0);
    // The named file is overwritten after the add. With the captured 15 the 30 frames give key
    // frames at 0 and 15, so 2; reading the file at run time would use 5 and give 6.
    ASSERT_TRUE(writeBytes(mine, registryWithKeyInterval(5)));
    ASSERT_EQ(queue({QStringLiteral("run")}).status, 0);
    EXPECT_EQ(keyFrames(path(QStringLiteral("named.avi"))), 2);
}

// The run is killed with SIGKILL during the second of three encodes, which leaves it no chance to
// tidy up. The next run must skip the first, redo the second from its start and go on to the
// third.
TEST_F(QueueCli, AKilledRunResumesWithTheEncodeItWasOnAndLeavesNoPartialFile) {
    ASSERT_TRUE(writeBytes(path(QStringLiteral("one.avs")), blankScript(20)));
    // Long enough to be caught in the middle; the script is replaced by a short one before the
    // queue is resumed.
    ASSERT_TRUE(writeBytes(path(QStringLiteral("two.avs")), blankScript(1000000)));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("three.avs")), blankScript(20)));
    add(QStringLiteral("one.avs"), QStringLiteral("one.avi"));
    add(QStringLiteral("two.avs"), QStringLiteral("two.avi"));
    add(QStringLiteral("three.avs"), QStringLiteral("three.avi"));

    QProcess p;
    prepare(p);
    // waitForReadyRead() watches the current read channel, and the job lines come on standard
    // error.
    p.setReadChannel(QProcess::StandardError);
    p.start(binary(QStringLiteral("encuadrometro-cli")), {QStringLiteral("queue"), QStringLiteral("run")});
    ASSERT_TRUE(p.waitForStarted());
    QString err;
    QElapsedTimer clock;
    clock.start();
    while (!err.contains(QStringLiteral("job 2/3 two.avi: started")) && clock.elapsed() < 60000) {
        p.waitForReadyRead(1000);
        // A line may arrive in pieces, so the text is gathered and searched as a whole.
        err += QString::fromUtf8(p.readAllStandardError());
    }
    ASSERT_TRUE(err.contains(QStringLiteral("job 2/3 two.avi: started"))) << err.toStdString();
    // Well into the second encode: its temporary output is being written.
    clock.restart();
    while (partFiles().isEmpty() && clock.elapsed() < 30000) QThread::msleep(50);
    ASSERT_FALSE(partFiles().isEmpty());
    // Kept to show at the end that the resumed run did not write the finished film again.
    const QDateTime firstWritten = QFileInfo(path(QStringLiteral("one.avi"))).lastModified();
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(10000));
    // The encoder learns that its caller died and stops, removing its temporary output.
    clock.restart();
    while (!partFiles().isEmpty() && clock.elapsed() < 20000) QThread::msleep(50);
    EXPECT_TRUE(partFiles().isEmpty()) << partFiles().join(QLatin1Char(' ')).toStdString();
    // The encode is written under a .part name, so an interrupted one leaves nothing under the
    // final name.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("two.avi"))));

    ASSERT_TRUE(writeBytes(path(QStringLiteral("two.avs")), blankScript(20)));  // a shorter film now
    const CliRun resumed = queue({QStringLiteral("run")});
    ASSERT_EQ(resumed.status, 0) << resumed.err.toStdString();
    EXPECT_TRUE(resumed.err.contains(QStringLiteral("1 interrupted encode(s) start again")))
        << resumed.err.toStdString();
    // Job numbers count the whole queue, so the resumed run begins at 2/3 and does not renumber
    // what is left.
    EXPECT_FALSE(resumed.err.contains(QStringLiteral("job 1/3"))) << "the finished encode stays finished";
    EXPECT_LT(resumed.err.indexOf(QStringLiteral("job 2/3 two.avi: done")),
              resumed.err.indexOf(QStringLiteral("job 3/3 three.avi: done")));
    EXPECT_EQ(QFileInfo(path(QStringLiteral("one.avi"))).lastModified(), firstWritten);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("two.avi"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("three.avi"))));
    EXPECT_TRUE(partFiles().isEmpty());
}

// Exit status 2 marks bad arguments, and 1 a run that was refused or did not complete the queue.
TEST_F(QueueCli, BadWordsAreBadInputAndASecondRunnerIsRefused) {
    EXPECT_EQ(queue({}).status, 2);
    EXPECT_EQ(queue({QStringLiteral("shuffle")}).status, 2);
    EXPECT_EQ(queue({QStringLiteral("add"), QStringLiteral("missing.avs"), QStringLiteral("-o"),
                     QStringLiteral("x.avi")})
                  .status,
              2);
    // The script has to exist before the next check; otherwise the add could be refused for the
    // missing script and not for the missing -o.
    ASSERT_TRUE(writeBytes(path(QStringLiteral("one.avs")), blankScript(1000000)));
    EXPECT_EQ(queue({QStringLiteral("add"), QStringLiteral("one.avs")}).status, 2) << "-o is required";
    EXPECT_EQ(queue({QStringLiteral("remove"), QStringLiteral("x")}).status, 2);
    add(QStringLiteral("one.avs"), QStringLiteral("one.avi"));

    QProcess first;
    prepare(first);
    first.setReadChannel(QProcess::StandardError);
    first.start(binary(QStringLiteral("encuadrometro-cli")),
                {QStringLiteral("queue"), QStringLiteral("run")});
    QString err;
    // The first run must hold the queue before the second is started. The loop ends at the first
    // "started" line, or when nothing arrives for 30 seconds.
    while (!err.contains(QStringLiteral("started")) && first.waitForReadyRead(30000))
        err += QString::fromUtf8(first.readAllStandardError());
    const CliRun second = queue({QStringLiteral("run")});
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(second.err.contains(QStringLiteral("in use by another instance")))
        << second.err.toStdString();
    const CliRun list = queue({QStringLiteral("list")});
    EXPECT_TRUE(list.out.contains(QStringLiteral("state=running"))) << "listing works read-only";

    // A stop signal puts the running encode back in the queue.
    first.terminate();
    // terminate() sends SIGTERM, which the program handles: it exits by itself with status 1
    // because the queue was not completed.
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 1);
    EXPECT_TRUE(queue({QStringLiteral("list")}).out.contains(QStringLiteral("state=waiting")));
    // Unlike the SIGKILL case there is no wait here: the temporary output must be gone by the time
    // the program has exited.
    EXPECT_TRUE(partFiles().isEmpty());
}

}  // namespace
}  // namespace enc::test
