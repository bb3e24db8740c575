/*
 * Lists a film's sound tracks in a drop-down and turns the user's pick into a file size for the
 * plan. A pick runs trackChosen, which may also switch the tab; chosen and encodedAsMp3 store
 * nothing and read the list and tabs at each call. A list position is used directly as an index
 * into tracks_, so setTracks refills both together.
 */
#include "ui/audio_track_choice.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include "plan/plan.h"
#include "platform/numbers.h"
#include "ui/widget_factory.h"

namespace enc {

namespace {
// Positions of the tabs in the widget handed to the constructor; they must change along with its
// order.
constexpr int kManualTab = 0;
constexpr int kMp3Tab = 1;
constexpr int kFileTab = 2;

// "5.1" for six channels, "2.0" for two: how DVD covers name a layout.
QString layoutName(int channels) {
    // Zero stands for an unknown count. From six to eight, one channel is written as the ".1";
    // others read like "4.0".
    switch (channels) {
    case 0: return QStringLiteral("?");
    case 6: return QStringLiteral("5.1");
    case 7: return QStringLiteral("6.1");
    case 8: return QStringLiteral("7.1");
    default: return QStringLiteral("%1.0").arg(channels);
    }
}
}  // namespace

AudioTrackChoice::AudioTrackChoice(QWidget* page, const QString& labelName, const QString& comboName,
                                   QTabWidget* tabs, QLineEdit* fileSize)
    : QObject(page), tabs_(tabs), fileSize_(fileSize) {
    label = ui::label(page, labelName, QStringLiteral("Pista"), 8, 8, 50);
    list = ui::combo(page, comboName, {}, 60, 4, 244, -1, QStringLiteral("Ninguna"));
    list->setEnabled(false);
    connect(list, &QComboBox::activated, this, &AudioTrackChoice::trackChosen);
}

// Unknown parts are left out: track 2 in AC3 with six channels, no language and a rate of 0 reads
// "2: AC3 5.1".
QString AudioTrackChoice::describe(int number, const media::AudioTrackInfo& track) {
    QString text = QStringLiteral("%1:").arg(number);
    if (!track.language.isEmpty()) text += QLatin1Char(' ') + track.language;
    text += QLatin1Char(' ') + media::audioCodecName(track.codec).toUpper() + QLatin1Char(' ') +
            layoutName(track.channels);
    if (track.kbps > 0) text += QStringLiteral(" %1 kbps").arg(track.kbps);
    return text;
}

void AudioTrackChoice::setTracks(const std::vector<media::AudioTrackInfo>& tracks) {
    tracks_ = tracks;
    list->clear();
    for (size_t i = 0; i < tracks_.size(); ++i) list->addItem(describe(static_cast<int>(i) + 1, tracks_[i]));
    // Adding to an empty combo box can select the first item, so the choice is cleared after
    // filling.
    list->setCurrentIndex(-1);
    list->setEnabled(!tracks_.empty());
}

std::optional<media::AudioTrackInfo> AudioTrackChoice::chosen() const {
    const int index = list->currentIndex();
    if (index < 0 || index >= static_cast<int>(tracks_.size())) return std::nullopt;
    return tracks_[static_cast<size_t>(index)];
}

// False while no track is chosen, even on the MP3 tab.
bool AudioTrackChoice::encodedAsMp3() const { return chosen() && tabs_->currentIndex() == kMp3Tab; }

void AudioTrackChoice::trackChosen(int index) {
    if (index < 0 || index >= static_cast<int>(tracks_.size())) return;
    // The size as the "Abrir Archivo" button would give it for the same file.
    fileSize_->setText(formatInteger(fileSizeKb(QFileInfo(tracks_[static_cast<size_t>(index)].path).size())));
    // A typed size would hide the track from the plan; the MP3 tab keeps its rate.
    if (tabs_->currentIndex() == kManualTab) tabs_->setCurrentIndex(kFileTab);
}

}  // namespace enc
