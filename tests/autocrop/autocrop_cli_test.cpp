// encuadrometro-cli autocrop as a whole program.
#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "media/d2v_indexer.h"
#include "test_support.h"

namespace {

struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
};

ProgramRun autocrop(const QStringList& args) {
    QProcess p;
    p.start(enc::test::binary("encuadrometro-cli"), QStringList{"autocrop"} + args);
    if (!p.waitForFinished(60000)) return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

TEST(AutocropCommand, PrintsTheCropOfALetterboxedProject) {
    QTemporaryDir dir;
    const QString vob = dir.filePath("film.vob");
    // Picture rows 32..255 and columns 8..343 of a 352 x 288 frame. The picture is grey: MPEG-2's
    // half-resolution colour would bleed faint colour a line or two into the bars.
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=336x224:rate=25", "-vf",
                            "pad=352:288:8:32:black,hue=s=0", "-frames:v", "30", "-c:v", "mpeg2video", "-g",
                            "12", "-f", "vob", vob});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().constData();
    const QString d2v = dir.filePath("film.d2v");
    const auto indexed = enc::media::writeD2vProject(d2v, {vob});
    ASSERT_TRUE(indexed.project.has_value()) << qPrintable(indexed.error);

    const ProgramRun r = autocrop({d2v});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), "top=34\nbottom=34\nleft=10\nright=10\n");
}

TEST(AutocropCommand, RefusesWhatItCannotRead) {
    QTemporaryDir dir;
    const QString avi = dir.filePath("film.avi");
    QFile file(avi);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
    file.close();
    for (const QStringList& args :
         {QStringList{avi}, QStringList{dir.filePath("missing.d2v")}, QStringList{}, QStringList{avi, avi}}) {
        const ProgramRun r = autocrop(args);
        EXPECT_EQ(r.status, 2) << qPrintable(args.join(' '));
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }
    EXPECT_TRUE(autocrop({avi}).err.contains(".avi"));
}

}  // namespace
