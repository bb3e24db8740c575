#pragma once
// The choice of one of a DVD film's demuxed sound tracks for Audio 1 or Audio 2: a drop-down list
// above the box's size tabs. Choosing a track writes its file's size into the box's
// "Archivo Existente" size, so the plan counts the track as it is; on the MP3 tab the plan keeps
// counting the MP3 rate chosen there, and the track is the one to be encoded.
#include <QObject>
#include <optional>
#include <vector>

#include "media/audio_track.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QWidget;

namespace enc {

class AudioTrackChoice : public QObject {
    Q_OBJECT
public:
    // The list and its label go on PAGE, named LABEL_NAME and COMBO_NAME for the language files;
    // TABS is the box's Manual / MP3 / file tabs and FILE_SIZE the file tab's size in KB.
    AudioTrackChoice(QWidget* page, const QString& labelName, const QString& comboName, QTabWidget* tabs,
                     QLineEdit* fileSize);

    // The film's tracks (none: the list is emptied and disabled).
    void setTracks(const std::vector<media::AudioTrackInfo>& tracks);
    // The track chosen, if any.
    std::optional<media::AudioTrackInfo> chosen() const;
    // Whether the chosen track is to be encoded as MP3 (the box's MP3 tab is the one in force).
    bool encodedAsMp3() const;

    QLabel* label = nullptr;
    QComboBox* list = nullptr;

    // "2: es AC3 5.1 448 kbps": what the list shows of a track (NUMBER counts from 1).
    static QString describe(int number, const media::AudioTrackInfo& track);

private:
    void trackChosen(int index);

    QTabWidget* tabs_;
    QLineEdit* fileSize_;
    std::vector<media::AudioTrackInfo> tracks_;
};

}  // namespace enc
