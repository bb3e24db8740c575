// The queue file and model: every change written at once, each encode's own codec settings, one
// owner at a time, an interrupted encode waiting again, a damaged file left alone.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "jobs/encode_queue.h"
#include "jobs/queue_runner.h"
#include "platform/registry.h"
#include "test_support.h"
#include "xvid/xvid_settings.h"

namespace enc {
namespace {

using test::readBytes;
using test::writeBytes;

const QString kKey = kXvidKeyPath;

class EncodeQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        script_ = dir_.filePath(QStringLiteral("film.avs"));
        ASSERT_TRUE(writeBytes(script_, "BlankClip()\r\n"));
        user_ = std::make_unique<Registry>(dir_.filePath(QStringLiteral("registry.reg")));
        user_->setValue(RegRoot::CurrentUser, kKey, QStringLiteral("max_key_interval"),
                        RegValue::fromDword(10));
    }
    QString queueFolder() const { return dir_.filePath(QStringLiteral("queue")); }
    EncodeRequest request(const QString& output) const {
        EncodeRequest r;
        r.scriptPath = script_;
        r.outputPath = dir_.filePath(output);
        return r;
    }

    QTemporaryDir dir_;
    QString script_;
    std::unique_ptr<Registry> user_;
};

TEST_F(EncodeQueueTest, EveryChangeIsInTheFileAndReadsBack) {
    EncodeQueue queue(queueFolder());
    QString error;
    ASSERT_TRUE(queue.open(&error)) << error.toStdString();
    EXPECT_FALSE(queue.isReadOnly());
    EncodeRequest first = request(QStringLiteral("a.avi"));
    first.twoPass = true;
    first.priority = 2;
    first.plannedBytes = 700 * 1024 * 1024;
    first.audio = {
        {QStringLiteral("/films/f T80 2_0ch 192Kbps DELAY 190ms.ac3"), audio::SoundHandling::Copy, 128, {}},
        {QStringLiteral("/films/f TC0.mpa"), audio::SoundHandling::Mp3, 96, -40}};
    ASSERT_EQ(queue.add(first, *user_, &error), 0) << error.toStdString();
    ASSERT_EQ(queue.add(request(QStringLiteral("b.avi")), *user_, &error), 1);
    ASSERT_EQ(queue.add(request(QStringLiteral("c.avi")), *user_, &error), 2);
    ASSERT_TRUE(queue.move(2, 0, &error));
    ASSERT_TRUE(queue.record(1, JobState::Failed, QStringLiteral("disk full"), 0, &error));
    ASSERT_TRUE(queue.record(2, JobState::Done, QString(), 12345, &error));

    const auto read = parseQueueFile(readBytes(queue.filePath()), &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(*read, queue.encodes());
    ASSERT_EQ(read->size(), 3);
    EXPECT_TRUE((*read)[0].outputPath.endsWith(QStringLiteral("/c.avi")));
    EXPECT_TRUE((*read)[1].twoPass);
    EXPECT_EQ((*read)[1].priority, 2);
    EXPECT_EQ((*read)[1].plannedBytes, 700 * 1024 * 1024);
    EXPECT_EQ((*read)[1].reason, QStringLiteral("disk full"));
    EXPECT_EQ((*read)[2].outputBytes, 12345);
    EXPECT_EQ((*read)[1].audio, first.audio);
    const QStringList args = avs2aviEncodeStep((*read)[1], QStringLiteral("/q/x.reg")).arguments;
    EXPECT_EQ(args.count(QStringLiteral("--audio")), 2) << args.join(' ').toStdString();

    ASSERT_TRUE(queue.retry(1, &error));
    EXPECT_EQ(queue.encodes()[1].state, JobState::Waiting);
    EXPECT_TRUE(queue.encodes()[1].reason.isEmpty());
    EXPECT_FALSE(queue.retry(2, &error)) << "a finished encode is not tried again";

    const QString settings = queue.settingsPath(queue.encodes()[0]);
    ASSERT_TRUE(QFile::exists(settings));
    ASSERT_TRUE(queue.remove(0, &error));
    EXPECT_FALSE(QFile::exists(settings)) << "its private settings go with it";
    EXPECT_EQ(parseQueueFile(readBytes(queue.filePath()), &error)->size(), 2);
}

TEST_F(EncodeQueueTest, AnEncodeKeepsTheSettingsItWasAddedWith) {
    EncodeQueue queue(queueFolder());
    QString error;
    ASSERT_TRUE(queue.open(&error));
    ASSERT_TRUE(queue.add(request(QStringLiteral("a.avi")), *user_, &error));
    user_->setValue(RegRoot::CurrentUser, kKey, QStringLiteral("max_key_interval"), RegValue::fromDword(300));
    const Registry copy(queue.settingsPath(queue.encodes()[0]));
    EXPECT_EQ(copy.value(RegRoot::CurrentUser, kKey, QStringLiteral("max_key_interval"))->dword, 10u);

    // A settings file named instead is copied too: the encode does not follow later edits of it.
    const QString file = dir_.filePath(QStringLiteral("mine.reg"));
    ASSERT_TRUE(writeBytes(file,
                           "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\GNU\\XviD]\r\n"
                           "\"max_key_interval\"=dword:00000019\r\n"));
    EncodeRequest named = request(QStringLiteral("b.avi"));
    named.settingsFile = file;
    ASSERT_TRUE(queue.add(named, *user_, &error)) << error.toStdString();
    ASSERT_TRUE(writeBytes(file, "REGEDIT4\r\n"));
    const Registry namedCopy(queue.settingsPath(queue.encodes()[1]));
    EXPECT_EQ(namedCopy.value(RegRoot::CurrentUser, kKey, QStringLiteral("max_key_interval"))->dword, 25u);
    // avs2avi reads the copy.
    const QString copyPath = queue.settingsPath(queue.encodes()[1]);
    const ProcessStep step = avs2aviEncodeStep(queue.encodes()[1], copyPath);
    const qsizetype load = step.arguments.indexOf(QStringLiteral("-l"));
    ASSERT_GE(load, 0);
    EXPECT_EQ(step.arguments.value(load + 1), copyPath);
}

TEST_F(EncodeQueueTest, WhatCannotBeAddedLeavesTheQueueAsItWas) {
    EncodeQueue queue(queueFolder());
    QString error;
    ASSERT_TRUE(queue.open(&error));
    EncodeRequest noScript = request(QStringLiteral("a.avi"));
    noScript.scriptPath = dir_.filePath(QStringLiteral("missing.avs"));
    EXPECT_FALSE(queue.add(noScript, *user_, &error));
    EncodeRequest badSettings = request(QStringLiteral("a.avi"));
    badSettings.settingsFile = script_;  // not a settings file
    EXPECT_FALSE(queue.add(badSettings, *user_, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("settings file"))) << error.toStdString();
    EncodeRequest onItself = request(QStringLiteral("film.avs"));
    EXPECT_FALSE(queue.add(onItself, *user_, &error));
    EXPECT_EQ(queue.size(), 0);
    EXPECT_EQ(QDir(queueFolder()).entryList(QDir::Files), (QStringList{QStringLiteral("queue.lock")}))
        << "no settings copy is left behind";
}

TEST_F(EncodeQueueTest, ASecondInstanceSeesTheQueueReadOnly) {
    EncodeQueue owner(queueFolder());
    QString error;
    ASSERT_TRUE(owner.open(&error));
    ASSERT_TRUE(owner.add(request(QStringLiteral("a.avi")), *user_, &error));
    EncodeQueue other(queueFolder());
    ASSERT_TRUE(other.open(&error));
    EXPECT_TRUE(other.isReadOnly());
    EXPECT_EQ(other.encodes(), owner.encodes());
    EXPECT_FALSE(other.add(request(QStringLiteral("b.avi")), *user_, &error));
    EXPECT_FALSE(other.remove(0, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("read-only"))) << error.toStdString();
    // A read-only queue does not run: the owner's running encode is not taken for an interrupted one.
    ASSERT_TRUE(owner.record(0, JobState::Running, QString(), 0, &error));
    ASSERT_TRUE(other.reload(&error));
    EXPECT_EQ(other.encodes()[0].state, JobState::Running);
    QueueRunner runner(other);
    runner.start();
    EXPECT_FALSE(runner.isStarted());
    EXPECT_FALSE(other.takeOver(&error));
}

TEST_F(EncodeQueueTest, AnEncodeLeftRunningWaitsAgainWhenTheQueueIsOpened) {
    QString error;
    {
        EncodeQueue killed(queueFolder());
        ASSERT_TRUE(killed.open(&error));
        ASSERT_TRUE(killed.add(request(QStringLiteral("a.avi")), *user_, &error));
        ASSERT_TRUE(killed.add(request(QStringLiteral("b.avi")), *user_, &error));
        ASSERT_TRUE(killed.record(0, JobState::Done, QString(), 100, &error));
        ASSERT_TRUE(killed.record(1, JobState::Running, QString(), 0, &error));
    }  // its lock goes with it, as with a killed process
    EncodeQueue next(queueFolder());
    ASSERT_TRUE(next.open(&error));
    EXPECT_FALSE(next.isReadOnly());
    EXPECT_EQ(next.interruptedAtOpen(), 1);
    EXPECT_EQ(next.encodes()[0].state, JobState::Done);
    EXPECT_EQ(next.encodes()[1].state, JobState::Waiting);
    EXPECT_EQ(next.nextWaiting(), 1);
    EXPECT_EQ(parseQueueFile(readBytes(next.filePath()), &error)->at(1).state, JobState::Waiting);
}

TEST_F(EncodeQueueTest, ADamagedFileIsLeftAsItIs) {
    ASSERT_TRUE(QDir().mkpath(queueFolder()));
    const QByteArray damaged = "{\"version\":1,\"encodes\":[{\"id\":\"x\"";
    const QString path = queueFolder() + QStringLiteral("/queue.json");
    ASSERT_TRUE(writeBytes(path, damaged));
    EncodeQueue queue(queueFolder());
    QString error;
    EXPECT_FALSE(queue.open(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("cannot be read"))) << error.toStdString();
    EXPECT_FALSE(queue.add(request(QStringLiteral("a.avi")), *user_, &error));
    EXPECT_EQ(readBytes(path), damaged);
}

TEST(QueueFile, RefusesWhatItDidNotWrite) {
    const auto entry = [](const QString& fields) {
        return (QStringLiteral("{\"version\":1,\"encodes\":[{") + fields + QStringLiteral("}]}")).toUtf8();
    };
    const QString good = QStringLiteral(
        "\"id\":\"ab-1\",\"script\":\"/f.avs\",\"output\":\"/f.avi\",\"twoPass\":false,\"priority\":null,"
        "\"plannedBytes\":0,\"state\":\"waiting\",\"reason\":\"\",\"outputBytes\":0");
    QString error;
    ASSERT_TRUE(parseQueueFile(entry(good), &error)) << error.toStdString();
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {"\"id\":\"ab-1\"", "\"id\":\"../../etc\""},  // an id names files: no path in it
        {"\"id\":\"ab-1\"", "\"id\":\"\""},
        {"\"script\":\"/f.avs\"", "\"script\":\"f.avs\""},  // relative
        {"\"state\":\"waiting\"", "\"state\":\"paused\""},
        {"\"priority\":null", "\"priority\":7"},
        {"\"plannedBytes\":0", "\"plannedBytes\":-5"},
        {"\"outputBytes\":0", "\"outputBytes\":1e300"},
        {"\"twoPass\":false", "\"twoPass\":\"no\""},
        {"\"outputBytes\":0", "\"outputBytes\":0,\"audio\":[{\"track\":\"f.ac3:copy\"}]"},
        {"\"outputBytes\":0", "\"outputBytes\":0,\"audio\":[{\"track\":\"/f.ac3:mp3=7\"}]"},
        {"\"outputBytes\":0", "\"outputBytes\":0,\"audio\":[{\"track\":\"/f.ac3\",\"delayMs\":\"x\"}]"},
        {"\"outputBytes\":0",
         "\"outputBytes\":0,\"audio\":[{\"track\":\"/a.ac3\"},{\"track\":\"/b.ac3\"},"
         "{\"track\":\"/c.ac3\"}]"},
    };
    for (const auto& c : cases) {
        const QString text = QString(good).replace(QLatin1String(c.from), QLatin1String(c.to));
        EXPECT_FALSE(parseQueueFile(entry(text), &error)) << c.to;
    }
    EXPECT_FALSE(parseQueueFile("[]", &error));
    EXPECT_FALSE(parseQueueFile("{\"version\":2,\"encodes\":[]}", &error));
    EXPECT_FALSE(parseQueueFile(entry(good + QStringLiteral("},{") + good), &error)) << "an id twice";
}

TEST(QueueSummary, CountsOutcomesAndSizesAgainstPlans) {
    QList<QueuedEncode> encodes(4);
    encodes[0].state = JobState::Done;
    encodes[0].outputBytes = 690;
    encodes[0].plannedBytes = 700;
    encodes[1].state = JobState::Failed;
    encodes[2].state = JobState::Cancelled;
    encodes[3].state = JobState::Done;
    const QueueSummary s = summarizeQueue(encodes);
    EXPECT_EQ(s.done, 2);
    EXPECT_EQ(s.failed, 1);
    EXPECT_EQ(s.cancelled, 1);
    EXPECT_FALSE(s.allSucceeded());
    ASSERT_EQ(s.sizes.size(), 2);
    EXPECT_EQ(s.sizes[0].bytes, 690);
    EXPECT_EQ(s.sizes[0].plannedBytes, 700);
    EXPECT_TRUE(summarizeQueue({encodes[0], encodes[3]}).allSucceeded());
}

}  // namespace
}  // namespace enc
