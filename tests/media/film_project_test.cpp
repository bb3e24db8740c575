// Opening a DVD film directly: the title set chosen, where the project goes, and what is left
// behind by a cancel or a failure.
#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>

#include "media/d2v_indexer.h"
#include "media/film_project.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace enc::media {
namespace {

using test::readBytes;
using test::writeBytes;

// The bytes are all zero, so title sets made this way differ only by name and size. A failed
// assertion in here returns from this helper alone; the calling test is marked failed but runs on.
void makeFile(const QDir& dir, const QString& name, int bytes) {
    ASSERT_TRUE(writeBytes(dir.filePath(name), QByteArray(bytes, '\0'))) << qPrintable(name);
}

// Drops the folders but keeps the order, so a comparison with the result also checks that the
// parts come in playing order.
QStringList names(const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths) out << QFileInfo(p).fileName();
    return out;
}

// Counted bytes are 100 for set 1, 300 + 300 = 600 for set 2 and 500 for set 3, so set 2 wins. If
// menus counted, set 1 would reach 900 and win instead.
TEST(DvdTitleSets, TheMainTitleSetIsTheOneWithTheMostVobBytes) {
    QTemporaryDir disc;
    QDir dir(disc.path());
    ASSERT_TRUE(dir.mkdir(QStringLiteral("VIDEO_TS")));
    ASSERT_TRUE(dir.cd(QStringLiteral("VIDEO_TS")));
    makeFile(dir, "VIDEO_TS.VOB", 900);
    makeFile(dir, "VTS_01_0.VOB", 800);  // a large menu does not count
    makeFile(dir, "VTS_01_1.VOB", 100);
    makeFile(dir, "VTS_02_0.VOB", 10);
    makeFile(dir, "VTS_02_1.VOB", 300);
    makeFile(dir, "VTS_02_2.VOB", 300);
    makeFile(dir, "VTS_02_4.VOB", 900);   // after a missing part: not part of the film
    makeFile(dir, "vts_03_1.vob", 500);   // names in any case
    makeFile(dir, "VTS_04_2.VOB", 5000);  // no first part: no title set

    const auto sets = dvdTitleSets(dir.path());
    // Sets 1, 2 and 3 remain, set 4 having no first part. This has to be a fatal check because the
    // next lines index into the list.
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[1].number, 2);
    // The 10-byte menu and the 900 bytes of part 4, which follows the gap at part 3, are both
    // absent from this sum.
    EXPECT_EQ(sets[1].bytes, 600);
    EXPECT_EQ(names(mainTitleSetVobs(dir.path(), nullptr)), QStringList({"VTS_02_1.VOB", "VTS_02_2.VOB"}));
    // The disc's top folder leads to its VIDEO_TS folder.
    EXPECT_EQ(names(mainTitleSetVobs(disc.path(), nullptr)), QStringList({"VTS_02_1.VOB", "VTS_02_2.VOB"}));

    // A chosen file stands for its whole title set; menus and stray parts stand for themselves.
    const struct {
        const char* chosen;
        QStringList inputs;
    } cases[] = {
        {"VTS_02_2.VOB", {"VTS_02_1.VOB", "VTS_02_2.VOB"}},
        {"vts_03_1.vob", {"vts_03_1.vob"}},
        {"VTS_02_4.VOB", {"VTS_02_4.VOB"}},
        {"VTS_01_0.VOB", {"VTS_01_0.VOB"}},
        {"VIDEO_TS.VOB", {"VIDEO_TS.VOB"}},
    };
    // The expected names keep the spelling found on disc: the lower-case choice comes back in
    // lower case.
    for (const auto& c : cases)
        EXPECT_EQ(names(filmInputs(dir.filePath(QString::fromLatin1(c.chosen)))), c.inputs) << c.chosen;

    // The part number is dropped for a title set, VTS_02_1 giving VTS_02, while a lone file keeps
    // its whole base name.
    EXPECT_EQ(QFileInfo(projectPathBeside(mainTitleSetVobs(dir.path(), nullptr))).fileName(), "VTS_02.d2v");
    EXPECT_EQ(QFileInfo(projectPathBeside({dir.filePath("VIDEO_TS.VOB")})).fileName(), "VIDEO_TS.d2v");

    QString error;
    QTemporaryDir empty;
    EXPECT_TRUE(mainTitleSetVobs(empty.path(), &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("no DVD title set"))) << qPrintable(error);
}

// Both films have the base name "film", so what follows "film-" in the cache name must depend on
// the folder as well. The paths need not exist.
TEST(FilmProjectPaths, CacheNamesKeepFilmsOfOneNameApart) {
    const QString a = projectPathInCache({"/films/a/film.vob"}, "/cache");
    const QString b = projectPathInCache({"/films/b/film.vob"}, "/cache");
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(QStringLiteral("/cache/film-"))) << qPrintable(a);
    EXPECT_TRUE(a.endsWith(QStringLiteral(".d2v")));
    EXPECT_TRUE(isMpegFilmFile("x.VOB") && isMpegFilmFile("x.mpg") && isMpegFilmFile("x.m2v"));
    // Only the last suffix decides, which is why x.vob.txt is refused.
    EXPECT_FALSE(isMpegFilmFile("x.d2v") || isMpegFilmFile("x.avi") || isMpegFilmFile("x.vob.txt"));

    // The environment belongs to the whole process, so the variable is removed at the end to keep
    // these values from later tests.
    qputenv("XDG_CACHE_HOME", "/somewhere/cache");
    EXPECT_EQ(defaultProjectCacheFolder(), "/somewhere/cache/encuadrometro");
    qputenv("XDG_CACHE_HOME", "relative/cache");  // not absolute: ignored, as XDG says
    EXPECT_EQ(defaultProjectCacheFolder(), QDir::homePath() + "/.cache/encuadrometro");
    qunsetenv("XDG_CACHE_HOME");
}

// The film is encoded once for the suite, and each test works on its own copy with its own empty
// cache. That lets a test change dates, permissions or neighbouring files without affecting
// another.
class FilmProject : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        films = new QTemporaryDir;
        ASSERT_TRUE(test::makePalProgramStream(films->filePath("film.vob"), 36, 176, 144));
    }
    // Deleting the QTemporaryDir also removes the folder and the shared film from disk.
    static void TearDownTestSuite() { delete films; }

    void SetUp() override {
        ASSERT_TRUE(QFile::copy(films->filePath("film.vob"), folder.filePath("film.vob")));
        vob = folder.filePath("film.vob");
    }
    // The files in the film's folder and in the cache, by name.
    QStringList leftBehind() const {
        // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
        // Each folder's names come sorted, the film's folder first and then the cache.
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden) +
               QDir(cache.path()).entryList(QDir::Files | QDir::Hidden);
    }
    // Indexes the film afresh, independently of makeFilmProject. The result is dereferenced
    // unchecked, so vob must name a film that can be indexed.
    QByteArray expectedProject() const { return *buildD2vProject({vob}).project; }

    static QTemporaryDir* films;
    QTemporaryDir folder, cache;
    QString vob;
};
QTemporaryDir* FilmProject::films = nullptr;

TEST_F(FilmProject, IsWrittenBesideTheFilmAndUsedAgainWhileCurrent) {
    const auto first = makeFilmProject({vob}, cache.path());
    ASSERT_TRUE(first.error.isEmpty()) << qPrintable(first.error);
    EXPECT_EQ(first.path, folder.filePath("film.d2v"));
    EXPECT_FALSE(first.reused);
    EXPECT_EQ(readBytes(first.path), expectedProject());
    // The film's sound track beside it, read in the same pass.
    const QString track = "film TC0 1_0ch 192Kbps DELAY -10ms.mpa";
    // The track sorts first because a space comes before a dot. The cache adds no name, so it
    // stayed empty.
    EXPECT_EQ(leftBehind(), QStringList({track, "film.d2v", "film.vob"}));
    ASSERT_EQ(first.audioTracks.size(), 1u);
    EXPECT_EQ(first.audioTracks[0].path, folder.filePath(track));
    EXPECT_EQ(projectStateFor(first.path, {vob}), ProjectState::Current);
    // The shared film has the same bytes but another path, and that alone makes the project
    // foreign to it.
    EXPECT_EQ(projectStateFor(first.path, {films->filePath("film.vob")}), ProjectState::Foreign);

    // The callback returns true at every call, so it could never cancel; it only counts whether
    // indexing took place.
    int calls = 0;
    const auto again =
        makeFilmProject({vob}, cache.path(), [&](std::int64_t, std::int64_t) { return ++calls > 0; });
    EXPECT_EQ(again.path, first.path);
    EXPECT_TRUE(again.reused);
    EXPECT_EQ(calls, 0) << "a current project is not indexed again";
    ASSERT_EQ(again.audioTracks.size(), 1u);
    EXPECT_EQ(again.audioTracks[0].path, folder.filePath(track));
    EXPECT_EQ(again.audioTracks[0].kbps, 192);

    // The film changed after the project was written: ours, but stale, so it is replaced.
    QFile film(vob);
    ASSERT_TRUE(film.open(QIODevice::ReadWrite));
    // A minute ahead makes the film clearly newer than the project, however quickly the test runs
    // or coarsely the file system keeps time.
    ASSERT_TRUE(
        film.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    film.close();
    EXPECT_EQ(projectStateFor(first.path, {vob}), ProjectState::Stale);
    const auto renewed = makeFilmProject({vob}, cache.path());
    EXPECT_EQ(renewed.path, first.path);
    EXPECT_FALSE(renewed.reused);
    EXPECT_EQ(leftBehind(), QStringList({track, "film.d2v", "film.vob"}));
}

TEST_F(FilmProject, ACancelOrAFailureLeavesNoProject) {
    // Calls 1 to 4 return true and the fifth returns false, so indexing is stopped after it has
    // begun. The sound track, written in the same pass, must vanish along with the project.
    int calls = 0;
    const auto cancelled =
        makeFilmProject({vob}, cache.path(), [&](std::int64_t, std::int64_t) { return ++calls < 5; });
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_TRUE(cancelled.path.isEmpty());
    EXPECT_EQ(leftBehind(), QStringList({"film.vob"}));

    ASSERT_TRUE(writeBytes(folder.filePath("noise.vob"), QByteArray(4096, 'x')));
    const auto bad = makeFilmProject({folder.filePath("noise.vob")}, cache.path());
    // A failure is told apart from a cancel: the flag stays false and the error text carries the
    // reason.
    EXPECT_FALSE(bad.cancelled);
    EXPECT_TRUE(bad.path.isEmpty());
    EXPECT_TRUE(bad.error.contains(QStringLiteral("not an MPEG-2"))) << qPrintable(bad.error);
    EXPECT_EQ(leftBehind(), QStringList({"film.vob", "noise.vob"}));
}

TEST_F(FilmProject, AnotherProgramsProjectBesideTheFilmIsLeftAloneAndTheCacheUsed) {
    // Same name, other settings (forced film): not ours to replace.
    const QByteArray foreign = *buildD2vProject({vob}, {.forcedFilm = true}).project;
    ASSERT_TRUE(writeBytes(folder.filePath("film.d2v"), foreign));
    // The film's path is the same here, so the differing settings are enough to make it foreign.
    EXPECT_EQ(projectStateFor(folder.filePath("film.d2v"), {vob}), ProjectState::Foreign);

    const auto made = makeFilmProject({vob}, cache.path());
    ASSERT_TRUE(made.error.isEmpty()) << qPrintable(made.error);
    EXPECT_EQ(made.path, projectPathInCache({vob}, cache.path()));
    EXPECT_EQ(readBytes(made.path), expectedProject());
    EXPECT_EQ(readBytes(folder.filePath("film.d2v")), foreign);
    // The foreign project still stands beside the film, yet the second call finds the one in the
    // cache and uses it again.
    EXPECT_TRUE(makeFilmProject({vob}, cache.path()).reused);

    // With the cache folder impossible too (a path under a file), the open fails and says where.
    const QString underAFile = folder.filePath("film.vob") + "/cache";
    // A folder cannot be created beneath a regular file, even by root, so this case needs no
    // permission changes.
    const auto nowhere = makeFilmProject({vob}, underAFile);
    EXPECT_TRUE(nowhere.path.isEmpty());
    EXPECT_TRUE(nowhere.error.contains(underAFile)) << qPrintable(nowhere.error);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"film.d2v", "film.vob"}));
}

TEST_F(FilmProject, AReadOnlyFilmFolderSendsTheProjectToTheCache) {
    // Root is not bound by the permission bits, so the film's folder would still accept the
    // project.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders; the foreign-project case covers the cache";
    // Read and execute still let the owner list the folder and open the film; without write, no
    // new file can be created in it.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const auto made = makeFilmProject({vob}, cache.path());
    // Write permission returns before any assertion can leave the test, since the temporary folder
    // could not otherwise be emptied and removed.
    QFile::setPermissions(folder.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(made.error.isEmpty()) << qPrintable(made.error);
    EXPECT_EQ(made.path, projectPathInCache({vob}, cache.path()));
    EXPECT_EQ(readBytes(made.path), expectedProject());
}

}  // namespace
}  // namespace enc::media
