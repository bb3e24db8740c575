#include "ui/film_index_window.h"

#include <QCloseEvent>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>

#include "lang/language.h"
#include "media/film_project.h"
#include "ui/translate_form.h"
#include "ui/widget_factory.h"

namespace enc {

// What the worker and the window share: progress and the stop request go one way, the result
// the other once the thread has ended.
struct FilmIndexWindow::Job {
    QStringList inputs;
    QString cacheFolder;
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{0};
    std::atomic_bool stop{false};
    media::FilmProjectResult result;
    QElapsedTimer clock;
};

namespace {

// "film.vob", or "VTS_01_1.VOB ... VTS_01_5.VOB" for several files.
QString filesText(const QStringList& inputs) {
    const QString first = QFileInfo(inputs.first()).fileName();
    if (inputs.size() == 1) return first;
    return first + QStringLiteral(" ... ") + QFileInfo(inputs.last()).fileName();
}

constexpr int kPollMs = 100;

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
    poll_ = new QTimer(this);
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, &FilmIndexWindow::showProgress);
    connect(Cancelar, &QPushButton::clicked, this, &FilmIndexWindow::cancel);
}

FilmIndexWindow::~FilmIndexWindow() {
    if (!worker_) return;
    job_->stop = true;
    worker_->wait();
    delete worker_;
}

void FilmIndexWindow::start(const QStringList& inputs, const QString& cacheFolder) {
    if (isRunning() || inputs.isEmpty()) return;
    if (const LanguageFile* file = currentLanguageFile()) translateForm(this, *file, section);
    job_ = std::make_shared<Job>();
    job_->inputs = inputs;
    job_->cacheFolder = cacheFolder;
    job_->clock.start();
    // A long text loses its middle; its start and the last file's name stay readable.
    Label1->setText(Label1->fontMetrics().elidedText(IndexingFormat->text().arg(filesText(inputs)),
                                                     Qt::ElideMiddle, Label1->width()));
    ProgressBar1->setValue(0);
    Cancelar->setEnabled(true);
    const std::shared_ptr<Job> job = job_;
    worker_ = QThread::create([job] {
        job->result =
            media::makeFilmProject(job->inputs, job->cacheFolder, [&](std::int64_t done, std::int64_t total) {
                job->done = done;
                job->total = total;
                return !job->stop;
            });
    });
    connect(worker_, &QThread::finished, this, &FilmIndexWindow::workerDone);
    show();
    raise();
    activateWindow();
    poll_->start();
    worker_->start();
}

void FilmIndexWindow::cancel() {
    if (!isRunning()) return;
    job_->stop = true;
    Label1->setText(CancellingText->text());
    Cancelar->setEnabled(false);
}

void FilmIndexWindow::showProgress() {
    const std::int64_t total = job_->total;
    if (total <= 0) return;
    const int percent = static_cast<int>(job_->done * 100 / total);
    if (percent == ProgressBar1->value()) return;
    ProgressBar1->setValue(percent);
    emit progressShown(percent);
}

void FilmIndexWindow::workerDone() {
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
    poll_->stop();
    const media::FilmProjectResult result = job_->result;
    qInfo().noquote() << "indexing" << job_->inputs.join(QLatin1Char(' ')) << "took" << job_->clock.elapsed()
                      << "ms:"
                      << (result.path.isEmpty()
                              ? result.error
                              : (result.reused ? QStringLiteral("reused ") : QString()) + result.path);
    job_.reset();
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
