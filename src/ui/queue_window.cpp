#include "ui/queue_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "lang/language.h"
#include "platform/numbers.h"
#include "platform/power_off.h"
#include "platform/registry.h"
#include "script/avs2avi_command.h"
#include "ui/dialogs.h"
#include "ui/translate_form.h"
#include "ui/widget_factory.h"

namespace enc {

namespace {

constexpr int kFollowMs = 2000;
enum Column { OutputColumn, StateColumn, ProgressColumn, SizeColumn };

}  // namespace

QString megabytesText(qint64 bytes) {
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    return formatReal(std::round(mb * 10) / 10) + QStringLiteral(" MB");
}

QueueWindow::QueueWindow(QWidget* parent, const QString& folder)
    : QDialog(parent), queue_(std::make_unique<EncodeQueue>(folder)) {
    setObjectName(section);
    setWindowTitle(QStringLiteral("Cola de codificación"));
    buildLayout();
    runner_ = std::make_unique<QueueRunner>(*queue_);
    follow_ = new QTimer(this);
    follow_->setInterval(kFollowMs);
    connect(follow_, &QTimer::timeout, this, [this] {
        QString error;
        // The owner may have ended: then this instance takes the queue over.
        if (queue_->takeOver(&error)) {
            follow_->stop();
            Estado->clear();
        } else {
            queue_->reload(&error);
        }
        showList();
    });
    connect(runner_.get(), &QueueRunner::queueChanged, this, &QueueWindow::showList);
    connect(runner_.get(), &QueueRunner::stopped, this, [this] {
        if (!runner_->error().isEmpty()) reportError(runner_->error());
        updateButtons();
    });
    connect(runner_.get(), &QueueRunner::encodeStarted, this, [this] {
        ProcessJob* job = runner_->currentJob();
        connect(job, &Job::progressChanged, this, &QueueWindow::showCurrentProgress);
        showList();
    });
    connect(runner_.get(), &QueueRunner::encodeEnded, this, [this] {
        Estado->clear();
        showList();
    });
    connect(runner_.get(), &QueueRunner::finished, this, &QueueWindow::queueFinished);
    connect(Iniciar, &QPushButton::clicked, this, [this] {
        Resumen->clear();
        runner_->start();
        updateButtons();
    });
    connect(Pausar, &QPushButton::clicked, this, [this] {
        runner_->pause();
        updateButtons();
    });
    connect(CancelarTrabajo, &QPushButton::clicked, this, [this] { runner_->cancelCurrent(); });
    connect(Subir, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(Bajar, &QPushButton::clicked, this, [this] { moveSelected(1); });
    connect(Quitar, &QPushButton::clicked, this, &QueueWindow::removeSelected);
    connect(Reintentar, &QPushButton::clicked, this, &QueueWindow::retrySelected);
    connect(VerRegistro, &QPushButton::clicked, this, &QueueWindow::showLog);
    connect(Lista, &QTreeWidget::itemSelectionChanged, this, &QueueWindow::updateButtons);
    connect(Lista, &QTreeWidget::itemDoubleClicked, this, &QueueWindow::showLog);
    connect(Cerrar, &QPushButton::clicked, this, &QueueWindow::hide);
}

QueueWindow::~QueueWindow() {
    // The runner puts an encode still running back in the queue; it goes before the queue.
    runner_.reset();
}

void QueueWindow::buildLayout() {
    using namespace ui;
    Lista = new QTreeWidget(this);
    Lista->setObjectName(QStringLiteral("Lista"));
    Lista->setGeometry(12, 12, 596, 200);
    Lista->setRootIsDecorated(false);
    Lista->setSelectionMode(QAbstractItemView::SingleSelection);
    Lista->setColumnCount(4);
    Lista->header()->setStretchLastSection(false);
    Lista->header()->setSectionResizeMode(OutputColumn, QHeaderView::Stretch);
    Lista->setColumnWidth(StateColumn, 110);
    Lista->setColumnWidth(ProgressColumn, 80);
    Lista->setColumnWidth(SizeColumn, 150);
    Estado = label(this, QString(), QString(), 12, 218, 596);
    Iniciar = button(this, QStringLiteral("Iniciar"), QStringLiteral("Iniciar cola"), 12, 242, 120);
    Pausar = button(this, QStringLiteral("Pausar"), QStringLiteral("Pausar cola"), 138, 242, 120);
    CancelarTrabajo = button(this, QStringLiteral("CancelarTrabajo"), QStringLiteral("Cancelar codificación"),
                             264, 242, 170);
    VerRegistro = button(this, QStringLiteral("VerRegistro"), QStringLiteral("Ver registro"), 440, 242, 168);
    Subir = button(this, QStringLiteral("Subir"), QStringLiteral("Subir"), 12, 272, 120);
    Bajar = button(this, QStringLiteral("Bajar"), QStringLiteral("Bajar"), 138, 272, 120);
    Quitar = button(this, QStringLiteral("Quitar"), QStringLiteral("Quitar de la cola"), 264, 272, 170);
    Reintentar = button(this, QStringLiteral("Reintentar"), QStringLiteral("Reintentar"), 440, 272, 168);
    Apagar = check(this, QStringLiteral("Apagar"),
                   QStringLiteral("Apagar PC al terminar la cola (si todo sale bien)"), 12, 306, 596);
    Resumen = new QPlainTextEdit(this);
    Resumen->setObjectName(QStringLiteral("Resumen"));
    Resumen->setGeometry(12, 330, 596, 62);
    Resumen->setReadOnly(true);
    Cerrar = button(this, QStringLiteral("Cerrar"), QStringLiteral("Cerrar"), 520, 400, 88);
    setFixedSize(620, 434);

    ColumnOutput = hiddenText(this, QStringLiteral("ColumnOutput"), QStringLiteral("Archivo final"));
    ColumnState = hiddenText(this, QStringLiteral("ColumnState"), QStringLiteral("Estado"));
    ColumnProgress = hiddenText(this, QStringLiteral("ColumnProgress"), QStringLiteral("Progreso"));
    ColumnSize = hiddenText(this, QStringLiteral("ColumnSize"), QStringLiteral("Tamaño / previsto"));
    StateWaiting = hiddenText(this, QStringLiteral("StateWaiting"), QStringLiteral("En espera"));
    StateRunning = hiddenText(this, QStringLiteral("StateRunning"), QStringLiteral("Codificando"));
    StateDone = hiddenText(this, QStringLiteral("StateDone"), QStringLiteral("Terminada"));
    StateFailed = hiddenText(this, QStringLiteral("StateFailed"), QStringLiteral("Fallida"));
    StateCancelled = hiddenText(this, QStringLiteral("StateCancelled"), QStringLiteral("Cancelada"));
    ReadOnlyText = hiddenText(this, QStringLiteral("ReadOnlyText"),
                              QStringLiteral("Otra ventana del programa está usando la cola: aquí solo se "
                                             "puede ver."));
    ProgressFormat = hiddenText(this, QStringLiteral("ProgressFormat"),
                                QStringLiteral("%1: %2 % a %3 fotogramas por segundo"));
    TimeFormat = hiddenText(this, QStringLiteral("TimeFormat"), QStringLiteral("tiempo restante: %1"));
    SummaryFormat = hiddenText(this, QStringLiteral("SummaryFormat"),
                               QStringLiteral("Cola terminada: %1 terminadas, %2 fallidas, %3 canceladas."));
    SizeFormat = hiddenText(this, QStringLiteral("SizeFormat"), QStringLiteral("%1: %2 (previsto %3)"));
    NoPlanFormat = hiddenText(this, QStringLiteral("NoPlanFormat"), QStringLiteral("%1: %2"));
    ResumeQuestion = hiddenText(this, QStringLiteral("ResumeQuestion"),
                                QStringLiteral("La cola de codificación tiene %1 codificaciones sin "
                                               "terminar. ¿Desea continuarla ahora?"));
    AddedText = hiddenText(this, QStringLiteral("AddedText"), QStringLiteral("Añadida a la cola: %1"));
    AddFailedText = hiddenText(this, QStringLiteral("AddFailedText"),
                               QStringLiteral("No se ha podido añadir la codificación a la cola:"));

    Registro = new QDialog(this);
    Registro->setWindowTitle(QStringLiteral("Registro"));
    Registro->resize(560, 360);
    RegistroTexto = new QPlainTextEdit(Registro);
    RegistroTexto->setReadOnly(true);
    auto* logLayout = new QVBoxLayout(Registro);
    logLayout->addWidget(RegistroTexto);
}

bool QueueWindow::ensureOpen() {
    if (queue_->isOpen()) return true;
    // Asked again each time: an unreadable file the user has mended or removed is taken up.
    QString error;
    if (!queue_->open(&error)) {
        reportError(error);
        return false;
    }
    if (queue_->isReadOnly()) {
        Estado->setText(ReadOnlyText->text());
        follow_->start();
    }
    return true;
}

void QueueWindow::showQueue() {
    if (const LanguageFile* file = currentLanguageFile()) translateForm(this, *file, section);
    Lista->setHeaderLabels(
        {ColumnOutput->text(), ColumnState->text(), ColumnProgress->text(), ColumnSize->text()});
    if (ensureOpen() && queue_->isReadOnly()) {
        QString error;
        queue_->reload(&error);
        Estado->setText(ReadOnlyText->text());
    }
    showList();
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != this && windowModality() == Qt::NonModal) {
        hide();
        setWindowModality(Qt::ApplicationModal);
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && !isVisible()) {
        const QRect area = screen->geometry();
        move((area.width() - width()) / 2, (area.height() - height()) / 2);
    }
    show();
    raise();
    activateWindow();
}

bool QueueWindow::addEncode(const EncodeRequest& request, QWidget* messageParent) {
    if (!ensureOpen()) {
        showMessage(MessageKind::Error, AddFailedText->text(), QString(), messageParent);
        return false;
    }
    QString error;
    const Registry& user = Registry::user();
    std::optional<int> index;
    if (request.settingsFile.isEmpty() && !user.loadMessage().isEmpty())
        error = user.loadMessage();
    else
        index = queue_->add(request, user, &error);
    if (!index) {
        showMessage(MessageKind::Error, AddFailedText->text() + QStringLiteral("\n\n") + error, QString(),
                    messageParent);
        return false;
    }
    showList();
    select(*index);
    Estado->setText(AddedText->text().arg(QDir::toNativeSeparators(request.outputPath)));
    return true;
}

void QueueWindow::offerResume() {
    if (!QFileInfo::exists(queue_->filePath())) return;
    if (!ensureOpen() || queue_->isReadOnly()) return;
    const int left = queue_->count(JobState::Waiting);
    if (left == 0) return;
    askQuestion(MessageKind::Information, ResumeQuestion->text().arg(left), parentWidget(), [this](bool yes) {
        if (!yes) return;
        showQueue();
        Resumen->clear();
        runner_->start();
        updateButtons();
    });
}

QString QueueWindow::stateText(JobState state) const {
    switch (state) {
    case JobState::Waiting: return StateWaiting->text();
    case JobState::Running: return StateRunning->text();
    case JobState::Done: return StateDone->text();
    case JobState::Failed: return StateFailed->text();
    case JobState::Cancelled: return StateCancelled->text();
    }
    return {};
}

void QueueWindow::showList() {
    const int selected = selectedIndex();
    const QSignalBlocker blocker(Lista);
    while (Lista->topLevelItemCount() > queue_->size())
        delete Lista->takeTopLevelItem(Lista->topLevelItemCount() - 1);
    while (Lista->topLevelItemCount() < queue_->size()) Lista->addTopLevelItem(new QTreeWidgetItem(Lista));
    for (int i = 0; i < queue_->size(); ++i) showRow(i);
    if (selected >= 0 && selected < queue_->size()) select(selected);
    updateButtons();
    emit listShown();
}

void QueueWindow::showRow(int index) {
    QTreeWidgetItem* item = Lista->topLevelItem(index);
    const QueuedEncode& e = queue_->encodes()[index];
    item->setText(OutputColumn, QDir::toNativeSeparators(e.outputPath));
    item->setToolTip(OutputColumn, QDir::toNativeSeparators(e.scriptPath));
    item->setText(StateColumn, stateText(e.state));
    item->setToolTip(StateColumn, e.reason);
    QString progress;
    if (e.state == JobState::Done) progress = QStringLiteral("100 %");
    const ProcessJob* job = runner_->currentJob();
    if (job && e.id == runner_->currentId())
        progress = QStringLiteral("%1 %").arg(static_cast<int>(job->progress().fraction * 100));
    item->setText(ProgressColumn, progress);
    QString size;
    if (e.state == JobState::Done) size = megabytesText(e.outputBytes);
    if (e.plannedBytes > 0)
        size += (size.isEmpty() ? QString() : QStringLiteral(" / ")) + megabytesText(e.plannedBytes);
    item->setText(SizeColumn, size);
}

void QueueWindow::showCurrentProgress() {
    const ProcessJob* job = runner_->currentJob();
    const int index = queue_->indexOf(runner_->currentId());
    if (!job || index < 0) return;
    showRow(index);
    const JobProgress& p = job->progress();
    QString text = ProgressFormat->text()
                       .arg(job->title())
                       .arg(static_cast<int>(p.fraction * 100))
                       .arg(formatReal(std::round(p.fps * 10) / 10));
    if (p.secondsLeft) text += QStringLiteral(", ") + TimeFormat->text().arg(formatDuration(*p.secondsLeft));
    Estado->setText(text);
}

int QueueWindow::selectedIndex() const {
    const QList<QTreeWidgetItem*> items = Lista->selectedItems();
    return items.isEmpty() ? -1 : Lista->indexOfTopLevelItem(items.first());
}

void QueueWindow::select(int index) {
    if (QTreeWidgetItem* item = Lista->topLevelItem(index)) {
        Lista->setCurrentItem(item);
        item->setSelected(true);
    }
}

void QueueWindow::updateButtons() {
    const bool owner = queue_->isOpen() && !queue_->isReadOnly();
    const int index = selectedIndex();
    const QueuedEncode* e = index >= 0 ? &queue_->encodes()[index] : nullptr;
    const bool idle = e && e->state != JobState::Running;
    Iniciar->setEnabled(owner && !runner_->isStarted() && queue_->nextWaiting() >= 0);
    Pausar->setEnabled(owner && runner_->isStarted());
    CancelarTrabajo->setEnabled(owner && runner_->currentJob() != nullptr);
    Subir->setEnabled(owner && e && index > 0);
    Bajar->setEnabled(owner && e && index + 1 < queue_->size());
    Quitar->setEnabled(owner && idle);
    Reintentar->setEnabled(owner && e && (e->state == JobState::Failed || e->state == JobState::Cancelled));
    VerRegistro->setEnabled(e != nullptr);
}

void QueueWindow::moveSelected(int by) {
    const int index = selectedIndex();
    QString error;
    if (index < 0 || !queue_->move(index, index + by, &error)) {
        if (!error.isEmpty()) reportError(error);
        return;
    }
    showList();
    select(index + by);
}

void QueueWindow::removeSelected() {
    QString error;
    if (!queue_->remove(selectedIndex(), &error)) reportError(error);
    showList();
}

void QueueWindow::retrySelected() {
    const int index = selectedIndex();
    QString error;
    if (!queue_->retry(index, &error)) reportError(error);
    showList();
    select(index);
}

void QueueWindow::showLog() {
    const int index = selectedIndex();
    if (index < 0) return;
    const QueuedEncode& e = queue_->encodes()[index];
    const ProcessJob* job = runner_->currentJob();
    QStringList lines;
    if (job && e.id == runner_->currentId()) {
        lines = job->log();
        // The log grows while it is read.
        connect(job, &Job::logAppended, RegistroTexto, &QPlainTextEdit::appendPlainText,
                Qt::UniqueConnection);
    } else {
        bool ok = false;
        lines = readTextLines(queue_->logPath(e), &ok);
        // The reason is the log's last line; a log that could not be kept still shows it.
        if (!ok) lines = e.state == JobState::Failed ? QStringList{e.reason} : QStringList();
    }
    Registro->setWindowTitle(QFileInfo(e.outputPath).fileName());
    RegistroTexto->setPlainText(lines.join(QLatin1Char('\n')));
    Registro->show();
    Registro->raise();
}

void QueueWindow::queueFinished(const QueueSummary& s) {
    QStringList lines{SummaryFormat->text().arg(s.done).arg(s.failed).arg(s.cancelled)};
    for (const QueueSummary::Size& size : s.sizes) {
        const QString name = QFileInfo(size.output).fileName();
        lines << (size.plannedBytes > 0 ? SizeFormat->text().arg(name, megabytesText(size.bytes),
                                                                 megabytesText(size.plannedBytes))
                                        : NoPlanFormat->text().arg(name, megabytesText(size.bytes)));
    }
    Resumen->setPlainText(lines.join(QLatin1Char('\n')));
    updateButtons();
    showQueue();
    emit summaryShown();
    // Powering off only after a queue that fully succeeded: a failure is for the user to see.
    if (Apagar->isChecked() && s.allSucceeded()) {
        requestPowerOff();
        endProgramNow();
    }
}

void QueueWindow::hideEvent(QHideEvent* event) {
    // Shown over a window that keeps the others from input, it did the same; no longer.
    setWindowModality(Qt::NonModal);
    QDialog::hideEvent(event);
}

void QueueWindow::reportError(const QString& error) { Estado->setText(error); }

void QueueWindow::closeEvent(QCloseEvent* event) {
    // The queue goes on running with its window closed.
    hide();
    event->ignore();
}

}  // namespace enc
