// Optimizer profiles: the default text, the resolution put in on OK, files, the profiles folder.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include "optimizer/profiles.h"
#include "platform/paths.h"
#include "test_support.h"

namespace enc::test {
namespace {

TEST(Profiles, TheDefaultProfileIsTheWindowsInitialText) {
    const QStringList profile = defaultProfile();
    ASSERT_EQ(profile.size(), kProfileLines);
    EXPECT_EQ(profile.front(), QStringLiteral("C0 = clip.LanczosResize(XRES,YRES)"));
    EXPECT_EQ(profile[2], QStringLiteral("C2 = clip.Unfilter(-5,-5).BicubicResize(XRES,YRES,0,0.75)"));
    EXPECT_EQ(profile.back(), QStringLiteral("C9 = clip.Fluxsmooth(7,7).BicubicResize(XRES,YRES,1.80,0)"));
    for (int k = 0; k < kProfileLines; ++k)
        EXPECT_TRUE(profile[k].startsWith(QStringLiteral("C%1 = clip.").arg(k)));
    const QStringList fresh = newProfileTemplate();
    ASSERT_EQ(fresh.size(), kProfileLines);
    EXPECT_EQ(fresh[7], QStringLiteral("C7 = clip.filter(s).Resize(XRES,YRES)"));
}

TEST(Profiles, OkPutsTheResolutionIntoTheFirstTenLinesWithoutRegardToCase) {
    QStringList text = newProfileTemplate();
    text[0] = QStringLiteral("C0 = clip.LanczosResize(xres,yres)");
    text[1] = QStringLiteral("C1 = clip.BicubicResize(XRes,yRES,0,0.75).Spline(XRES,YRES)");
    text[2] = QStringLiteral("C2 = clip.Blur(1)");  // no placeholder: copied as it stands
    text << QStringLiteral("# XRES,YRES after the tenth line stays");
    const ProfileResolution r = applyProfileResolution(text, QStringLiteral("640"), QStringLiteral("272"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.text[0], QStringLiteral("C0 = clip.LanczosResize(640,272)"));
    EXPECT_EQ(r.text[1], QStringLiteral("C1 = clip.BicubicResize(640,272,0,0.75).Spline(640,272)"));
    EXPECT_EQ(r.text[2], QStringLiteral("C2 = clip.Blur(1)"));
    EXPECT_EQ(r.text[9], QStringLiteral("C9 = clip.filter(s).Resize(640,272)"));
    EXPECT_EQ(r.text[10], text[10]);
    // A second OK finds no placeholder left and changes nothing.
    EXPECT_EQ(applyProfileResolution(r.text, QStringLiteral("512"), QStringLiteral("384")).text, r.text);
}

TEST(Profiles, FewerThanTenLinesIsAClearErrorAndNothingChanges) {
    for (int lines : {0, 1, 9}) {
        const QStringList text = newProfileTemplate().mid(0, lines);
        const ProfileResolution r =
            applyProfileResolution(text, QStringLiteral("640"), QStringLiteral("272"));
        EXPECT_FALSE(r.ok()) << lines;
        EXPECT_TRUE(r.error.contains(QStringLiteral("%1 lines").arg(lines))) << r.error.toStdString();
        EXPECT_EQ(r.text, text);
    }
}

TEST(Profiles, EnpFilesKeepTheTextAsItStands) {
    ScratchProgramFolder folder(false);
    setProgramFolder(folder.path());
    const QString path = folder.file(QStringLiteral("mine.enp"));
    QStringList text = newProfileTemplate();
    text[3] = QStringLiteral("C3 = clip.Fluxsmooth(3,3).LanczosResize(XRES,YRES) # ñ");
    text << QString() << QStringLiteral("  trailing blanks  ");
    ASSERT_TRUE(writeProfile(path, text));
    const ProfileRead read = readProfile(path);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(read.lines, text);

    // Files from elsewhere: LF or CR endings, Windows-1252 text, no final line end.
    EXPECT_EQ(parseProfileText("C0 = a\nC1 = b"), (QStringList{"C0 = a", "C1 = b"}));
    EXPECT_EQ(parseProfileText("C0 = \xf1\rC1\r\n"), (QStringList{QStringLiteral("C0 = ñ"), "C1"}));
    EXPECT_TRUE(parseProfileText({}).isEmpty());

    EXPECT_FALSE(readProfile(folder.file(QStringLiteral("missing.enp"))).ok());
    const ProfileRead dirRead = readProfile(folder.path());
    EXPECT_FALSE(dirRead.ok());
    EXPECT_FALSE(dirRead.error.isEmpty());
    setProgramFolder(QString());
}

TEST(Profiles, SaveNamesGetTheEnpExtension) {
    const struct {
        const char *in, *out;
    } cases[] = {{"a", "a.enp"}, {"a.ENP", "a.ENP"}, {"a.txt", "a.txt.enp"}, {"dir.enp/b", "dir.enp/b.enp"}};
    for (const auto& c : cases)
        EXPECT_EQ(withEnpExtension(QLatin1String(c.in)), QLatin1String(c.out)) << c.in;
}

TEST(Profiles, TheDefaultProfileIsSeededIntoTheProfilesFolderOnce) {
    ScratchProgramFolder folder(false);
    setProgramFolder(folder.path());
    ASSERT_TRUE(seedProfilesFolder());
    const QString seeded = profilesFolder() + kDefaultProfileName;
    EXPECT_EQ(readProfile(seeded).lines, defaultProfile());
    EXPECT_EQ(fileBytes(seeded), fileBytes(QStringLiteral(ENC_SOURCE_DIR "/resources/Profiles/Default.enp")));
    // The user's own version is never overwritten.
    ASSERT_TRUE(writeProfile(seeded, newProfileTemplate()));
    ASSERT_TRUE(seedProfilesFolder());
    EXPECT_EQ(readProfile(seeded).lines, newProfileTemplate());
    setProgramFolder(QString());
}

TEST(Profiles, AProfilesFolderThatCannotBeMadeIsReported) {
    ScratchProgramFolder folder(false);
    setProgramFolder(folder.path());
    QFile blocker(folder.file(QStringLiteral("Profiles")));  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_FALSE(seedProfilesFolder(&error));
    EXPECT_FALSE(error.isEmpty());
    setProgramFolder(QString());
}

}  // namespace
}  // namespace enc::test
