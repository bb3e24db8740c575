// The main window's side of opening a DVD film directly: its MPEG-2 files, or a DVD folder's main
// title set, are indexed on a worker thread while the window keeps answering, then the project
// opens like any other.
#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>

#include "media/film_project.h"
#include "platform/user_settings.h"
#include "ui/dialogs.h"
#include "ui/film_index_window.h"
#include "ui/main_window.h"
#include "ui/widget_text.h"

void TForm1::connectFilmOpening() {
    indexWindow_ = new enc::FilmIndexWindow(this);
    connect(indexWindow_, &enc::FilmIndexWindow::indexed, this,
            [this](const QString& project) { runEvent([&] { filmIndexed(project); }); });
    connect(indexWindow_, &enc::FilmIndexWindow::failed, this, [this](const QString& reason) {
        enc::showMessage(enc::MessageKind::Error,
                         indexWindow_->FailedMessage->text() + QStringLiteral("\n\n") + reason, QString(),
                         this);
    });
    connect(AbrirVideoTs, &QAction::triggered, this, [this] { runEvent([this] { AbrirVideoTsClick(); }); });
}

bool TForm1::indexRunning() {
    if (!indexWindow_->isRunning()) return false;
    indexWindow_->show();
    indexWindow_->raise();
    return true;
}

void TForm1::openChosenFile(const QString& path) {
    if (QFileInfo(path).isDir())
        openDvdFolder(path);
    else if (enc::media::isMpegFilmFile(path))
        indexFilm(enc::media::filmInputs(path));
    else
        loader_->open(path);
}

void TForm1::AbrirVideoTsClick() {
    if (indexRunning()) return;
    QString title = AbrirVideoTs->text();
    while (title.endsWith(QLatin1Char('.'))) title.chop(1);
    const QString folder = enc::chooseFolder(this, title, enc::lastFolder(OpenDialog->memoryKey()));
    if (folder.isEmpty()) return;
    // The next dialog starts beside this folder, where the other films of the disc collection are.
    enc::rememberFolderOf(OpenDialog->memoryKey(), folder);
    openDvdFolder(folder);
}

void TForm1::openDvdFolder(const QString& folder) {
    QString error;
    const QStringList vobs = enc::media::mainTitleSetVobs(folder, &error);
    if (vobs.isEmpty()) {
        enc::showMessage(enc::MessageKind::Error,
                         indexWindow_->FailedMessage->text() + QStringLiteral("\n\n") + error, QString(),
                         this);
        return;
    }
    indexFilm(vobs);
}

void TForm1::indexFilm(const QStringList& inputs) {
    if (indexRunning()) return;
    indexWindow_->start(inputs, enc::media::defaultProjectCacheFolder());
}

void TForm1::filmIndexed(const QString& project) {
    // The project stands for the film from now on: the scripts name it as their source.
    OpenDialog->setFileName(project);
    pest->setCurrentIndex(1);
    if (film_.sourceOpen) closeFromButton();
    loader_->open(project);
}
