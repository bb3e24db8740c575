// The main window's side of the encoders: VirtualDub and VirtualDubMod started on a saved
// script, and the sound tracks an encode of the film's script adds.
#include <QComboBox>
#include <QDebug>
#include <QLineEdit>

#include "lang/language.h"
#include "platform/files.h"
#include "script/external_encoders.h"
#include "script/film_sound.h"
#include "ui/audio_track_choice.h"
#include "ui/forms.h"
#include "ui/main_window.h"
#include "ui/widget_text.h"
#include "ui/xvid_settings_dialog.h"

namespace {

// Returns the command line, as shown and logged.
QString startVirtualDubFamily(TForm1& main, enc::Forms& forms, const QString& executable,
                              const QString& script) {
    const QString commandLine = enc::virtualDubCommandLine(executable, script);
    qInfo().noquote() << "Starting" << commandLine;
    forms.Form2->show();
    forms.Form6->close();
    enc::confirmCodecSettings(&main, [&main, &forms, executable, script] {
        main.setWindowState(main.windowState() | Qt::WindowMinimized);
        // The encoder runs on its own; whether it started is not the program's concern beyond a note.
        QString error;
        if (!enc::startDetached(enc::encoderCommand(executable, script, enc::wineOnPath()), &error))
            qWarning().noquote() << error;
        forms.Form7->show();
    });
    return commandLine;
}

}  // namespace

void TForm1::abrirvdmod(const QString& script) {
    encoderCommandLine_ = startVirtualDubFamily(*this, forms_, forms_.Form2->Edit1->text(), script);
}

void TForm1::abrirvd(const QString& script) {
    encoderCommandLine_ = startVirtualDubFamily(*this, forms_, forms_.Form2->Edit2->text(), script);
}

std::vector<enc::audio::SoundTrackRequest> TForm1::soundTracksFor(const QString& script) const {
    if (!film_.sourceOpen || script.isEmpty()) return {};
    bool readable = true;
    const QStringList lines = enc::readTextLines(script, &readable);
    if (!readable || !enc::scriptReadsFilm(lines, OpenDialog->fileName())) return {};
    const auto box = [](const enc::AudioTrackChoice* choice, const QComboBox* mp3Rates) {
        const auto track = choice->chosen();
        return enc::SoundBoxChoice{track ? track->path : QString(), choice->encodedAsMp3(),
                                   mp3Rates->currentIndex()};
    };
    return enc::soundTracksOf({box(audioTrack1, ComboBox3), box(audioTrack2, ComboBox6)});
}
