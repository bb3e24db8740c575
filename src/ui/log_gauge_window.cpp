/*
 * Shows a progress gauge for two kinds of analysis: analizar starts its own job, while seguir
 * shows the gauge for one that runs elsewhere, feeds progreso and ends with terminar. The job
 * writes its results into a shared Analysis; its end signal leads to analysisDone, which hides the
 * gauge and emits one of three outcome signals. job_ and following_ tell which kind is running,
 * and closing the gauge cancels the first or asks for a stop of the second.
 */
#include "ui/log_gauge_window.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <QVBoxLayout>

#include "jobs/work_job.h"
#include "lang/language.h"
#include "ui/dialogs.h"

TForm14::TForm14(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form14"));
    setWindowTitle(QStringLiteral("Analizando Archivo LOG"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setMinimumWidth(300);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Gauge1);
}

// Defined here, where WorkJob is a complete type, because the unique_ptr has to delete it.
TForm14::~TForm14() = default;

void TForm14::setHiddenWhileShown(const QList<QWidget*>& windows) {
    companions_.clear();
    for (QWidget* w : windows) companions_ << QPointer<QWidget>(w);
}

int TForm14::gaugeValue(std::int64_t done, std::int64_t total) {
    if (total <= 0) return 0;
    // The added 1 moves the gauge from the first entry on, and the cap holds the end: 50 of 200
    // gives 26, 199 gives 100, and 200 gives 101, cut to 100.
    return static_cast<int>(std::min<std::int64_t>(done * 100 / total + 1, 100));
}

void TForm14::analizar(const QString& statsPath, std::optional<enc::XvidGeneration> api,
                       const enc::ClassicInputs& inputs) {
    if (job_) return;
    Gauge1->setValue(0);
    // Held jointly by the window and the job, so the job's thread can write its results without
    // touching the window.
    analysis_ = std::make_shared<Analysis>();
    job_ = std::make_unique<enc::WorkJob>(
        windowTitle(), QStringList{QStringLiteral("read"), QStringLiteral("divide")},
        [statsPath, api, inputs, out = analysis_](enc::WorkContext& context) {
            out->read = enc::readStatsFile(statsPath, api, context.control());
            // Returns an empty string here too: analysisDone finds the missing statistics or the
            // cancelling and decides the outcome.
            if (!out->read.stats || context.cancelRequested()) return QString();
            context.beginStep(1);
            out->division = enc::analyseClassic(*out->read.stats, inputs, context.control());
            return QString();  // the results say how it went
        });
    connect(job_.get(), &enc::Job::progressChanged, this,
            [this] { Gauge1->setValue(static_cast<int>(job_->progress().fraction * 100)); });
    connect(job_.get(), &enc::Job::ended, this, &TForm14::analysisDone);
    show();
    job_->start();
}

void TForm14::seguir() {
    if (job_) return;
    following_ = true;
    Gauge1->setValue(0);
    show();
    raise();
}

void TForm14::progreso(std::int64_t done, std::int64_t total) {
    const int value = gaugeValue(done, total);
    if (value == Gauge1->value()) return;
    Gauge1->setValue(value);
    // Paints at once instead of waiting for the event loop, which the caller may be holding up.
    Gauge1->repaint();
}

void TForm14::terminar() {
    following_ = false;
    hide();
}

void TForm14::analysisDone() {
    // Deleted later: this runs inside the job's own signal.
    enc::WorkJob* job = job_.release();
    job->deleteLater();
    // Both members are empty before any outcome signal goes out, so a receiver may start the next
    // analysis at once.
    const std::shared_ptr<Analysis> analysis = std::move(analysis_);
    hide();
    if (job->state() == enc::JobState::Cancelled || analysis->read.cancelled) {
        emit analysisCancelled();
        return;
    }
    if (job->state() == enc::JobState::Failed) {
        fail(job->failureReason());
        return;
    }
    if (!analysis->read.stats) {
        fail(analysis->read.error);
        return;
    }
    // The end of the reading is told before the division's outcome, as the reading and the
    // division are two steps for the user.
    enc::showMessage(enc::MessageKind::Box, enc::messageText(QStringLiteral("M13")), QStringLiteral("OK"));
    if (!analysis->division || !analysis->division->ok) {
        fail(analysis->division ? analysis->division->error : QString());
        return;
    }
    emit analysisFinished(*analysis->division);
}

void TForm14::fail(const QString& why) {
    const QString text = enc::messageText(QStringLiteral("M14"));
    enc::showMessage(enc::MessageKind::BoxError, text.isEmpty() ? why : text + QStringLiteral("\r\n") + why,
                     QStringLiteral("Error"));
    emit analysisFailed(why);
}

void TForm14::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    for (const auto& w : companions_)
        if (w) w->hide();
}

void TForm14::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    for (const auto& w : companions_)
        if (w) w->showNormal();
}

void TForm14::closeEvent(QCloseEvent* event) {
    // Closed by the user while reading: stop; the reading's end brings the windows back.
    if (job_) job_->cancel();
    if (following_) {
        // Cleared before the signal, so that reject(), which QDialog::closeEvent may call, does
        // not ask for a second stop.
        following_ = false;
        emit stopRequested();
    }
    QDialog::closeEvent(event);
}

void TForm14::reject() {
    if (job_) job_->cancel();
    if (following_) {
        following_ = false;
        emit stopRequested();
    }
    QDialog::reject();
}
