#include "ui/film_loader.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

#include "lang/language.h"
#include "media/dvd_audio.h"
#include "media/film_duration.h"
#include "plan/aspect.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "source/d2v_frame_source.h"
#include "source/script_frame_source.h"
#include "source/source_info.h"
#include "ui/audio_track_choice.h"
#include "ui/compressibility_test_window.h"
#include "ui/dialogs.h"
#include "ui/event_helpers.h"
#include "ui/forms.h"
#include "ui/main_controls.h"
#include "ui/preview_page.h"
#include "ui/widget_text.h"

namespace enc {

FilmLoader::FilmLoader(MainControls& ui, OpenFilm& film, PreviewPage& preview, Forms& forms, QWidget* window)
    : ui_(ui), film_(film), preview_(preview), forms_(forms), window_(window) {}

void FilmLoader::closeSource() {
    if (film_.sourceIsD2v)
        clearmpeg2videoinfo();
    else
        cerraravi();
}

void FilmLoader::open(const QString& path) {
    WaitCursor wait;
    window_->setEnabled(false);
    ui_.PageControl1->setCurrentIndex(0);
    setTabPageVisible(&preview_, true);
    setTabPageVisible(ui_.TabSheet4, true);
    ui_.Button1->setText(messageText(QStringLiteral("M01")));

    film_.sourceIsD2v = lowerExtension(path) == QLatin1String(".d2v");
    if (!(film_.sourceIsD2v ? openMPEG2(path) : openScript(path))) return;

    film_.sourceWidth = film_.source->width();
    film_.sourceHeight = film_.source->height();
    film_.frameCount = film_.source->frameCount();
    film_.sourceFps = film_.source->fps();
    if (film_.sourceHeight == 56)
        showMessage(MessageKind::Warning, messageText(QStringLiteral("M27")), QString(), window_);
    preview_.setFrameRange();
    film_.sourceSeconds = static_cast<double>(media::filmSeconds(film_.frameCount, film_.sourceFps));
    const media::DurationParts parts =
        media::durationParts(media::filmSeconds(film_.frameCount, film_.sourceFps));
    ui_.Edit4->setText(formatReal(static_cast<double>(parts.hours)));
    ui_.Edit5->setText(formatReal(static_cast<double>(parts.minutes)));
    ui_.Edit6->setText(formatReal(static_cast<double>(parts.seconds)));
    ui_.Edit8->setText(formatReal(film_.sourceFps));
    for (QLineEdit* e : {ui_.Edit14, ui_.Edit16, ui_.Edit17, ui_.Edit18}) e->setText(QStringLiteral("0"));
    film_.sourceOpen = true;
    if (film_.sourceIsD2v)
        cambiaraspect(ui_.RadioButton2->isChecked() ? 2 : 1);
    else
        poneraspectavi();
    // A DVD film's tracks demuxed beside its project are offered for Audio 1 and Audio 2.
    const auto tracks =
        film_.sourceIsD2v ? media::demuxedAudioTracks(path) : std::vector<media::AudioTrackInfo>{};
    ui_.audioTrack1->setTracks(tracks);
    ui_.audioTrack2->setTracks(tracks);
    preview_.fitPlainPicture();
    window_->setEnabled(true);
    preview_.PaintVideo();
}

bool FilmLoader::openMPEG2(const QString& path) {
    QString error;
    auto d2v = D2vFrameSource::open(path, error);
    if (!d2v) {
        for (QLineEdit* e : {ui_.Edit8, ui_.Edit7, ui_.Edit6, ui_.Edit5, ui_.Edit4}) e->clear();
        failedOpen(QStringLiteral("M26"), error);
        return false;
    }
    film_.source = std::move(d2v);
    return true;
}

// Any other file is opened through the work script "openavi.avs": an .avi as a source, a
// script as what it returns.
bool FilmLoader::openScript(const QString& path) {
    QStringList scriptLines;
    bool readable = true;
    if (lowerExtension(path) != QLatin1String(".avi")) scriptLines = readTextLines(path, &readable);
    const QString work = programFile(QStringLiteral("openavi.avs"));
    setMemoLines(ui_.aviavs, openAviScriptLines(path, scriptLines));
    if (!readable || !writeLinesAtomically(work, memoLines(ui_.aviavs))) {
        failedOpen();
        return false;
    }
    QString error;
    film_.source = openScriptSource(work, error);
    if (!film_.source) {
        failedOpen(QStringLiteral("M25"), error);
        return false;
    }
    return true;
}

void FilmLoader::failedOpen(const QString& messageKey, const QString& reason) {
    film_.source.reset();
    film_.frameBitmap = QImage();
    film_.sourceOpen = false;
    window_->setEnabled(true);
    setTabPageVisible(&preview_, false);
    setTabPageVisible(ui_.TabSheet4, false);
    ui_.Button1->setText(messageText(QStringLiteral("M02")));
    if (!messageKey.isEmpty())
        showMessage(MessageKind::Error, messageText(messageKey) + QStringLiteral("\n\n") + reason, QString(),
                    window_);
}

void FilmLoader::commonCloseSteps() {
    film_.sourceOpen = false;
    for (QLineEdit* e : {ui_.Edit4, ui_.Edit5, ui_.Edit6, ui_.Edit7, ui_.Edit8}) e->clear();
    ui_.Button1->setText(messageText(QStringLiteral("M02")));
    preview_.clearPicture();
    film_.cropTop = film_.cropBottom = film_.cropLeft = film_.cropRight = 0;
    setTabPageVisible(ui_.TabSheet15, false);
    ui_.Edit41->clear();
    forms_.Form15->testDone = false;
    ui_.audioTrack1->setTracks({});
    ui_.audioTrack2->setTracks({});
}

void FilmLoader::clearmpeg2videoinfo() {
    film_.source.reset();
    film_.frameBitmap = QImage();
    commonCloseSteps();
}

void FilmLoader::cerraravi() {
    film_.frameBitmap = QImage();
    film_.source.reset();
    if (lowerExtension(ui_.OpenDialog->fileName()) == QLatin1String(".avi"))
        QFile::remove(programFile(QStringLiteral("openavi.avs")));
    commonCloseSteps();
}

void FilmLoader::cambiaraspect(int kind) {
    if (!film_.sourceOpen) return;
    const auto aspect = d2vSourceAspect(kind == 1 ? FrameShape::FourThree : FrameShape::SixteenNine,
                                        film_.sourceHeight, film_.cropTop, film_.cropBottom);
    if (aspect) ui_.Edit7->setText(formatReal(*aspect));
}

void FilmLoader::poneraspectavi() {
    ui_.Edit7->setText(formatReal(croppedAspectRatio(film_.sourceWidth, film_.sourceHeight, film_.cropLeft,
                                                     film_.cropRight, film_.cropTop, film_.cropBottom)));
}

}  // namespace enc
