#include "ui/encode_progress_window.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "lang/language.h"
#include "platform/numbers.h"
#include "platform/rounding.h"
#include "ui/translate_form.h"
#include "ui/widget_factory.h"

namespace enc {

namespace {

// A value line: no object name, so the language pass leaves the numbers alone.
QLabel* valueLine(QWidget* parent, int y) { return ui::label(parent, QString(), QString(), 12, y, 336); }

}  // namespace

EncodeProgressWindow::EncodeProgressWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(progressSection);
    setWindowTitle(QStringLiteral("Codificando con avs2avi"));
    PassFormat = ui::hiddenText(this, QStringLiteral("PassFormat"), QStringLiteral("Pasada %1 de %2"));
    FrameFormat = ui::hiddenText(this, QStringLiteral("FrameFormat"), QStringLiteral("Fotograma %1 de %2"));
    SpeedFormat =
        ui::hiddenText(this, QStringLiteral("SpeedFormat"), QStringLiteral("%1 fotogramas por segundo"));
    TimeFormat = ui::hiddenText(this, QStringLiteral("TimeFormat"), QStringLiteral("Tiempo restante: %1"));
    StartingText =
        ui::hiddenText(this, QStringLiteral("StartingText"), QStringLiteral("Iniciando avs2avi..."));
    FailedText = ui::hiddenText(this, QStringLiteral("FailedText"), QStringLiteral("avs2avi ha fallado."));
    CloseText = ui::hiddenText(this, QStringLiteral("CloseText"), QStringLiteral("Cerrar"));
    CancelledText = ui::hiddenText(this, QStringLiteral("CancelledText"),
                                   QStringLiteral("La codificación se ha cancelado."));
    FailedMessage =
        ui::hiddenText(this, QStringLiteral("FailedMessage"), QStringLiteral("La codificación ha fallado:"));
    SoundFormat = ui::hiddenText(this, QStringLiteral("SoundFormat"), QStringLiteral("Sonido %1 de %2"));
    MuxText = ui::hiddenText(this, QStringLiteral("MuxText"), QStringLiteral("Uniendo imagen y sonido"));
    PercentFormat = ui::hiddenText(this, QStringLiteral("PercentFormat"), QStringLiteral("%1 % hecho"));
    Label1 = valueLine(this, 12);
    Label2 = valueLine(this, 32);
    Label3 = valueLine(this, 52);
    Label4 = valueLine(this, 72);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(12, 96, 336, 20);
    ProgressBar1->setRange(0, 100);
    Label5 = valueLine(this, 122);
    Label5->setGeometry(12, 122, 336, 34);
    Label5->setWordWrap(true);
    Label5->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(12, 160, 336, 110);
    Memo1->setReadOnly(true);
    // Wrapped, so a notice such as a profile that caps the bitrate reads whole during the encode.
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Cancelar = ui::button(this, QStringLiteral("Cancelar"), QStringLiteral("Cancelar"), 136, 280, 88);
    cancelCaption_ = Cancelar->text();
    setFixedSize(360, 316);
    connect(Cancelar, &QPushButton::clicked, this, [this] {
        if (isRunning())
            cancelRun();
        else
            hide();
    });
    connect(&runner_, &ProcessRunner::lineRead, this, [this](const QString& line) {
        if (const auto progress = parseAvs2AviProgressLine(line))
            showProgress(*progress);
        else if (const auto step = parseAvs2AviStepLine(line))
            showStep(*step);
        else
            log(line);
    });
    connect(&runner_, &ProcessRunner::errorLineRead, this, [this](const QString& line) {
        if (!isAvs2AviNotice(line)) return;
        qInfo().noquote() << line;
        notices_ << line;
        log(line);
    });
    connect(&runner_, &ProcessRunner::finished, this, &EncodeProgressWindow::runEnded);
}

void EncodeProgressWindow::startAvs2Avi(const QStringList& arguments, const QString& commandLine) {
    if (isRunning()) return;
    Cancelar->setText(cancelCaption_);
    if (const LanguageFile* file = currentLanguageFile()) translateForm(this, *file, progressSection);
    showStarting(commandLine);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move((area.width() - width()) / 2, (area.height() - height()) / 2);
    }
    show();
    raise();
    const QString program = avs2aviProgram();
    qInfo().noquote() << "avs2avi:" << commandLine << "| running" << program
                      << arguments.join(QLatin1Char(' '));
    runner_.start(program, arguments);
}

void EncodeProgressWindow::runEnded() {
    const ProcessOutcome& outcome = runner_.outcome();
    if (outcome.succeeded() || outcome.cancelled) {
        hide();
    } else {
        // The log stays on screen: it says what went wrong.
        qWarning().noquote() << "avs2avi failed:" << failureReason();
        const QStringList errorLines = outcome.errorText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : errorLines)
            if (!notices_.contains(line.trimmed())) log(line.trimmed());  // a notice is in the log already
        Label1->setText(FailedText->text());
        Cancelar->setText(CloseText->text());
        show();
        raise();
    }
    emit ended();
}

QString EncodeProgressWindow::failureReason() const {
    const ProcessOutcome& outcome = runner_.outcome();
    if (!outcome.started) return outcome.errorText;
    const QString reason = failureReasonOf(outcome.errorText);
    if (reason.isEmpty()) return QStringLiteral("exit status %1").arg(outcome.exitCode);
    return reason;
}

void EncodeProgressWindow::log(const QString& line) { Memo1->appendPlainText(line); }

void EncodeProgressWindow::cancelRun() { runner_.cancel(); }

bool EncodeProgressWindow::isRunning() const { return runner_.isRunning(); }

void EncodeProgressWindow::showStarting(const QString& commandLine) {
    Label1->setText(StartingText->text());
    Label2->clear();
    Label3->clear();
    Label4->clear();
    ProgressBar1->setValue(0);
    Label5->setText(commandLine);
    Memo1->clear();
    notices_.clear();
    lastStep_.reset();
    log(commandLine);
}

void EncodeProgressWindow::showProgress(const Avs2AviProgress& p) {
    Label1->setText(PassFormat->text().arg(p.pass).arg(p.passes));
    Label2->setText(FrameFormat->text().arg(p.frame).arg(p.frames));
    Label3->setText(SpeedFormat->text().arg(formatReal(static_cast<double>(roundHalfEven(p.fps * 10)) / 10)));
    const auto left = secondsLeft(p);
    Label4->setText(left ? TimeFormat->text().arg(formatDuration(*left)) : QString());
    const long long total = static_cast<long long>(p.frames) * std::max(p.passes, 1);
    const long long done = static_cast<long long>(p.frames) * std::max(p.pass - 1, 0) + p.frame;
    ProgressBar1->setValue(total > 0 ? static_cast<int>(std::min(done, total) * 100 / total) : 0);
    emit progressShown();
}

void EncodeProgressWindow::showStep(const Avs2AviStep& step) {
    const QString title = step.mux ? MuxText->text() : SoundFormat->text().arg(step.track).arg(step.tracks);
    if (!lastStep_ || lastStep_->mux != step.mux || lastStep_->track != step.track) log(title);
    lastStep_ = step;
    Label1->setText(title);
    Label2->setText(PercentFormat->text().arg(step.percent));
    Label3->clear();
    Label4->clear();
    ProgressBar1->setValue(step.percent);
    emit progressShown();
}

void EncodeProgressWindow::reject() {
    // Escape cancels the encode; the window goes away when the run is over.
    if (isRunning())
        cancelRun();
    else
        QDialog::reject();
}

void EncodeProgressWindow::closeEvent(QCloseEvent* event) {
    if (isRunning()) {
        cancelRun();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace enc
