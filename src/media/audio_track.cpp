#include "media/audio_track.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace enc::media {

QString audioCodecName(AudioCodec codec) {
    switch (codec) {
    case AudioCodec::Ac3: return QStringLiteral("ac3");
    case AudioCodec::Dts: return QStringLiteral("dts");
    case AudioCodec::Lpcm: return QStringLiteral("lpcm");
    case AudioCodec::Mp2: return QStringLiteral("mp2");
    case AudioCodec::Mp3: return QStringLiteral("mp3");
    }
    return {};
}

QString audioFileSuffix(AudioCodec codec) {
    switch (codec) {
    case AudioCodec::Ac3: return QStringLiteral("ac3");
    case AudioCodec::Dts: return QStringLiteral("dts");
    case AudioCodec::Lpcm: return QStringLiteral("wav");
    case AudioCodec::Mp2: return QStringLiteral("mpa");
    case AudioCodec::Mp3: return QStringLiteral("mp3");
    }
    return {};
}

namespace {

// DVD tools write the layout as front_rear channels and leave the LFE out.
QString channelLayoutTag(int channels) {
    switch (channels) {
    case 1: return QStringLiteral("1_0ch");
    case 2: return QStringLiteral("2_0ch");
    case 3: return QStringLiteral("3_0ch");
    case 4: return QStringLiteral("2_2ch");
    case 5:
    case 6: return QStringLiteral("3_2ch");
    case 7: return QStringLiteral("3_3ch");
    case 8: return QStringLiteral("3_4ch");
    default: return QStringLiteral("%1_0ch").arg(channels);
    }
}

std::optional<AudioCodec> codecOfSuffix(const QString& suffix) {
    const QString s = suffix.toLower();
    if (s == QLatin1String("ac3")) return AudioCodec::Ac3;
    if (s == QLatin1String("dts")) return AudioCodec::Dts;
    if (s == QLatin1String("wav")) return AudioCodec::Lpcm;
    if (s == QLatin1String("mpa") || s == QLatin1String("mp2")) return AudioCodec::Mp2;
    if (s == QLatin1String("mp3")) return AudioCodec::Mp3;
    return std::nullopt;
}

}  // namespace

QString audioTrackFileName(const QString& base, const AudioTrackInfo& track) {
    const QString id = QString::number(track.streamId, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    QString name = base + QStringLiteral(" T") + id;
    if (track.channels > 0) name += QLatin1Char(' ') + channelLayoutTag(track.channels);
    if (track.kbps > 0) name += QStringLiteral(" %1Kbps").arg(track.kbps);
    name += QStringLiteral(" DELAY %1ms.").arg(track.delayMs) + audioFileSuffix(track.codec);
    return name;
}

std::optional<AudioTrackInfo> audioTrackFromFileName(const QString& path) {
    const QFileInfo info(path);
    static const QRegularExpression delay(QStringLiteral("DELAY (-?\\d{1,7})ms"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto delayMatch = delay.match(info.completeBaseName());
    const auto codec = codecOfSuffix(info.suffix());
    if (!delayMatch.hasMatch() || !codec) return std::nullopt;
    AudioTrackInfo track;
    track.codec = *codec;
    track.delayMs = delayMatch.captured(1).toInt();
    track.path = path;
    static const QRegularExpression id(QStringLiteral("\\bT([0-9A-Fa-f]{2})\\b"));
    if (const auto m = id.match(info.completeBaseName()); m.hasMatch())
        track.streamId = m.captured(1).toInt(nullptr, 16);
    static const QRegularExpression layout(QStringLiteral("\\b(\\d)_(\\d)ch\\b"));
    if (const auto m = layout.match(info.completeBaseName()); m.hasMatch())
        track.channels = m.captured(1).toInt() + m.captured(2).toInt();
    static const QRegularExpression rate(QStringLiteral("\\b(\\d{1,5})Kbps\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (const auto m = rate.match(info.completeBaseName()); m.hasMatch()) track.kbps = m.captured(1).toInt();
    return track;
}

}  // namespace enc::media
