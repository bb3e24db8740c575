#include "encode/film_road.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "media/film_duration.h"
#include "optimizer/run_codec_settings.h"
#include "platform/registry.h"
#include "platform/rounding.h"
#include "source/source_info.h"
#include "xvid/xvid_settings.h"

namespace enc {

std::optional<AudioChoice> parseAudioChoice(const QString& text, QString* why) {
    const QString trackText = text.section(QLatin1Char(':'), 0, 0).trimmed();
    const QString how = text.contains(QLatin1Char(':')) ? text.section(QLatin1Char(':'), 1) : QString();
    bool ok = false;
    AudioChoice choice;
    choice.track = trackText.toInt(&ok);
    if (!ok || choice.track < 1 || choice.track > 99) {
        *why = QStringLiteral("expected N, N:copy or N:mp3=KBPS with a track number from 1, got ") + text;
        return std::nullopt;
    }
    if (how.isEmpty() && !text.contains(QLatin1Char(':'))) return choice;
    if (how == QLatin1String("copy")) return choice;
    if (how.startsWith(QLatin1String("mp3="))) {
        const int kbps = how.mid(4).toInt(&ok);
        const auto* rate = std::find(kMp3RateKbps.begin(), kMp3RateKbps.end(), kbps);
        if (!ok || rate == kMp3RateKbps.end()) {
            *why = QStringLiteral(
                       "the MP3 rate must be one of 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, "
                       "320 kbit/s, got ") +
                   how.mid(4);
            return std::nullopt;
        }
        choice.copy = false;
        choice.mp3Kbps = kbps;
        return choice;
    }
    *why = QStringLiteral("expected copy or mp3=KBPS after \"%1:\", got %2").arg(trackText, how);
    return std::nullopt;
}

std::vector<media::AudioTrackInfo> tracksBeside(const QString& film) {
    const QFileInfo info(film);
    // "film T80 ..." belongs to film.d2v, not to "film 2.d2v" nor to "filmx.d2v".
    const QString prefix = info.completeBaseName() + QStringLiteral(" T");
    std::vector<media::AudioTrackInfo> tracks;
    const QFileInfoList entries = QDir(info.absolutePath()).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().startsWith(prefix)) continue;
        auto track = media::audioTrackFromFileName(entry.absoluteFilePath());
        if (track && track->streamId > 0) tracks.push_back(*track);
    }
    std::stable_sort(tracks.begin(), tracks.end(),
                     [](const auto& a, const auto& b) { return a.streamId < b.streamId; });
    return tracks;
}

double audioChoiceKb(const AudioChoice& choice, const media::AudioTrackInfo& track, std::int64_t seconds) {
    if (choice.copy) return static_cast<double>(fileSizeKb(QFileInfo(track.path).size()));
    const auto* rate = std::find(kMp3RateKbps.begin(), kMp3RateKbps.end(), choice.mp3Kbps);
    if (rate == kMp3RateKbps.end()) return 0;
    return mp3AudioKb(static_cast<int>(rate - kMp3RateKbps.begin()), seconds);
}

std::optional<std::int64_t> targetForCds(const QString& count, int sizeMb, QString* why) {
    static const QStringList items = {"1", "2", "3", "4", "1/2", "1/3", "1/4"};
    const int countIndex = static_cast<int>(items.indexOf(count.trimmed()));
    if (countIndex < 0) {
        *why = QStringLiteral("not one of 1, 2, 3, 4, 1/2, 1/3, 1/4: ") + count;
        return std::nullopt;
    }
    // The size picks its list: the sizes of mode 1 and of mode 2 never coincide.
    for (const int mode : {1, 2}) {
        const auto& sizes = mode == 1 ? kCdSizesMode1 : kCdSizesMode2;
        const auto* size = std::find(sizes.begin(), sizes.end(), sizeMb);
        if (size != sizes.end())
            return targetFromCds(mode, static_cast<int>(size - sizes.begin()), countIndex);
    }
    *why =
        QStringLiteral("not a CD size (650, 700, 790, 870, or in mode 2 738, 795, 896, 987): %1").arg(sizeMb);
    return std::nullopt;
}

int largestVerticalCrop(int height) { return std::max(0, height / 2 - 2); }
int largestHorizontalCrop(int width) { return std::max(0, width / 2 - 2); }

CropEdges clampedCrop(CropEdges crop, int width, int height) {
    const auto within = [](int value, int largest) { return std::clamp(value, 0, largest); };
    crop.top = within(crop.top, largestVerticalCrop(height));
    crop.bottom = within(crop.bottom, largestVerticalCrop(height));
    crop.left = within(crop.left, largestHorizontalCrop(width));
    crop.right = within(crop.right, largestHorizontalCrop(width));
    return crop;
}

FrameShape frameShapeOf(int sarNum, int sarDen, int width, int height) {
    // Square or unknown pixels say nothing of a DVD frame: the main window's default shape holds.
    if (sarNum <= 0 || sarDen <= 0 || sarNum == sarDen || width <= 0 || height <= 0)
        return FrameShape::SixteenNine;
    const double display = static_cast<double>(sarNum) * width / (static_cast<double>(sarDen) * height);
    // Halfway between 4:3 and 16:9 on a ratio scale.
    return display < 1.54 ? FrameShape::FourThree : FrameShape::SixteenNine;
}

std::optional<double> filmAspect(bool isProject, FrameShape shape, int width, int height,
                                 const CropEdges& crop) {
    if (isProject) return d2vSourceAspect(shape, height, crop.top, crop.bottom);
    const double aspect = croppedAspectRatio(width, height, crop.left, crop.right, crop.top, crop.bottom);
    if (!(aspect > 0)) return std::nullopt;
    return aspect;
}

PlanInputs filmPlanInputs(std::int64_t frames, double fps, double aspect, double audioKb,
                          std::int64_t targetKb) {
    PlanInputs in;
    in.seconds = media::filmSeconds(frames, fps);
    in.aspect = aspect;
    in.fps = fps;
    in.audioKb = audioKb;
    in.targetKb = targetKb;
    return in;
}

bool prepareFinalPassSettings(RunCodecSettings& codec, std::int64_t videoKb, QString* error) {
    if (!codec.error().isEmpty()) {
        *error = codec.error();
        return false;
    }
    Registry& settings = codec.settings();
    {
        const Registry::Batch batch(settings);
        meterfilesize(settings, QString::number(videoKb));
        // Zones marked for another film's credits do not belong to this one, which has none marked.
        removeExtraZones(settings);
        if (settings.value(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("num_zones")))
            settings.writeInt(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("num_zones"), 1);
        // The copy's generation decides which name the codec reads its statistics file from.
        const bool old = readXvidGeneration(settings) == XvidGeneration::DevApi3;
        const QString stats =
            QFileInfo(codec.filePath()).absoluteDir().filePath(QStringLiteral("passes.stats"));
        settings.writeString(RegRoot::CurrentUser, kXvidKeyPath,
                             old ? QStringLiteral("stats1") : QStringLiteral("stats"), stats);
    }
    if (!settings.saveError().isEmpty()) {
        *error = QStringLiteral("the private copy of the codec settings cannot be written: ") +
                 settings.saveError();
        return false;
    }
    return true;
}

}  // namespace enc
