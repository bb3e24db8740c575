#pragma once
// "Cola de codificación": the encodes waiting to run overnight, one at a time, in order. The list
// shows each encode's state and progress; the buttons start and pause the queue, move, remove and
// retry encodes, cancel the running one and show an encode's log. When the queue has run out the
// summary says how each encode ended and how its size came out against its plan, and the computer
// is powered off if that was asked and every encode succeeded. A queue another instance of the
// program holds is shown read-only. Its texts come from the language file's section "QueueWindow".
#include <QDialog>
#include <memory>

#include "jobs/encode_queue.h"
#include "jobs/queue_runner.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace enc {

class QueueWindow : public QDialog {
    Q_OBJECT
public:
    static inline const QString section = QStringLiteral("QueueWindow");

    // FOLDER: where the queue lives (the user's data folder by default; tests give their own).
    explicit QueueWindow(QWidget* parent = nullptr, const QString& folder = defaultQueueFolder());
    ~QueueWindow() override;

    // Adds an encode (taking a copy of the user's codec settings now); a failure is shown to the
    // user. True when it was added.
    bool addEncode(const EncodeRequest& request, QWidget* messageParent);
    // At the program's start: a queue left with encodes to run (the program was closed or killed
    // part way) is offered to be resumed, without waiting for the answer.
    void offerResume();
    // Translates, reads the queue again and shows the window over the others. Opened from a window
    // that keeps the others from input (the save window, the launcher), it does the same until it
    // is closed, so that it can be used.
    void showQueue();

    EncodeQueue& queue() { return *queue_; }
    QueueRunner& runner() { return *runner_; }

    QTreeWidget* Lista;
    QLabel* Estado;  // the running encode's progress, or why the queue is read-only
    QPushButton* Iniciar;
    QPushButton* Pausar;
    QPushButton* Subir;
    QPushButton* Bajar;
    QPushButton* Quitar;
    QPushButton* Reintentar;
    QPushButton* VerRegistro;
    QPushButton* CancelarTrabajo;
    QPushButton* Cerrar;
    QCheckBox* Apagar;
    QPlainTextEdit* Resumen;  // the summary at the end of the queue
    QDialog* Registro;        // the log of the selected encode
    QPlainTextEdit* RegistroTexto;
    // Hidden labels holding the translatable wording.
    QLabel *ColumnOutput, *ColumnState, *ColumnProgress, *ColumnSize;
    QLabel *StateWaiting, *StateRunning, *StateDone, *StateFailed, *StateCancelled;
    QLabel *ReadOnlyText, *ProgressFormat, *TimeFormat, *SummaryFormat, *SizeFormat, *NoPlanFormat;
    QLabel *ResumeQuestion, *AddedText, *AddFailedText;

signals:
    // The list was drawn again (a state, a progress, an order changed).
    void listShown();
    // The queue has run out; the summary is in Resumen.
    void summaryShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildLayout();
    bool ensureOpen();
    void showList();
    void showRow(int index);
    void showCurrentProgress();
    void updateButtons();
    int selectedIndex() const;
    void select(int index);
    void moveSelected(int by);
    void removeSelected();
    void retrySelected();
    void showLog();
    void queueFinished(const QueueSummary& summary);
    void reportError(const QString& error);
    QString stateText(JobState state) const;

    std::unique_ptr<EncodeQueue> queue_;
    std::unique_ptr<QueueRunner> runner_;
    QTimer* follow_;  // a read-only queue follows its owner's changes
};

// Sizes as the summary writes them: "712,5 MB" in the user's number format.
QString megabytesText(qint64 bytes);

}  // namespace enc
