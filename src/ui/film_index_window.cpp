#include "ui/film_index_window.h"

#include <QCloseEvent>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "jobs/work_job.h"
#include "lang/language.h"
#include "media/film_project.h"
#include "ui/translate_form.h"
#include "ui/widget_factory.h"

namespace enc {

namespace {

// "film.vob", or "VTS_01_1.VOB ... VTS_01_5.VOB" for several files.
QString filesText(const QStringList& inputs) {
    const QString first = QFileInfo(inputs.first()).fileName();
    if (inputs.size() == 1) return first;
    return first + QStringLiteral(" ... ") + QFileInfo(inputs.last()).fileName();
}

}  // namespace

FilmIndexWindow::FilmIndexWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(section);
    setWindowTitle(QStringLiteral("Preparando la película"));
    IndexingFormat = ui::hiddenText(this, QStringLiteral("IndexingFormat"), QStringLiteral("Indexando %1"));
    CancellingText = ui::hiddenText(this, QStringLiteral("CancellingText"), QStringLiteral("Cancelando..."));
    FailedMessage = ui::hiddenText(this, QStringLiteral("FailedMessage"),
                                   QStringLiteral("No se pudo preparar la película:"));
    // No object name: the language pass leaves the file names alone.
    Label1 = ui::label(this, QString(), QString(), 12, 12, 336);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(12, 40, 336, 20);
    ProgressBar1->setRange(0, 100);
    Cancelar = ui::button(this, QStringLiteral("Cancelar"), QStringLiteral("Cancelar"), 136, 72, 88);
    setFixedSize(360, 110);
    connect(Cancelar, &QPushButton::clicked, this, &FilmIndexWindow::cancel);
}

FilmIndexWindow::~FilmIndexWindow() = default;

void FilmIndexWindow::start(const QStringList& inputs, const QString& cacheFolder) {
    if (isRunning() || inputs.isEmpty()) return;
    if (const LanguageFile* file = currentLanguageFile()) translateForm(this, *file, section);
    inputs_ = inputs;
    clock_.start();
    // A long text loses its middle; its start and the last file's name stay readable.
    Label1->setText(Label1->fontMetrics().elidedText(IndexingFormat->text().arg(filesText(inputs)),
                                                     Qt::ElideMiddle, Label1->width()));
    ProgressBar1->setValue(0);
    Cancelar->setEnabled(true);
    result_ = std::make_shared<media::FilmProjectResult>();
    job_ = std::make_unique<WorkJob>(
        Label1->text(), QStringList{}, [inputs, cacheFolder, result = result_](WorkContext& context) {
            *result = media::makeFilmProject(inputs, cacheFolder,
                                             [&context](std::int64_t done, std::int64_t total) {
                                                 context.control().report(done, total);
                                                 return !context.cancelRequested();
                                             });
            return QString();  // the result says how it went
        });
    connect(job_.get(), &Job::progressChanged, this, &FilmIndexWindow::showProgress);
    connect(job_.get(), &Job::ended, this, &FilmIndexWindow::workerDone);
    show();
    raise();
    activateWindow();
    job_->start();
}

void FilmIndexWindow::cancel() {
    if (!isRunning()) return;
    job_->cancel();
    Label1->setText(CancellingText->text());
    Cancelar->setEnabled(false);
}

void FilmIndexWindow::showProgress() {
    const int percent = static_cast<int>(job_->progress().fraction * 100);
    if (percent == ProgressBar1->value()) return;
    ProgressBar1->setValue(percent);
    emit progressShown(percent);
}

void FilmIndexWindow::workerDone() {
    // Deleted later: this runs inside the job's own signal.
    WorkJob* job = job_.release();
    job->deleteLater();
    media::FilmProjectResult result = *result_;
    result_.reset();
    // A work that threw has no result of its own: its reason is the failure.
    if (job->state() == JobState::Failed && result.path.isEmpty() && !result.cancelled)
        result.error = job->failureReason();
    qInfo().noquote() << "indexing" << inputs_.join(QLatin1Char(' ')) << "took" << clock_.elapsed() << "ms:"
                      << (result.path.isEmpty()
                              ? result.error
                              : (result.reused ? QStringLiteral("reused ") : QString()) + result.path);
    hide();
    if (!result.path.isEmpty())
        emit indexed(result.path);
    else if (result.cancelled)
        emit cancelled();
    else
        emit failed(result.error);
}

// Escape and the close button stop the indexing; the window goes when the worker has stopped.
void FilmIndexWindow::reject() { cancel(); }

void FilmIndexWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    cancel();
}

}  // namespace enc
