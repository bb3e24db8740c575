#pragma once
// "Analizando Archivo LOG": the gauge shown while the classic optimizer reads the first pass's
// statistics; it stays above the other windows. The file is read and divided as a job, off the windows'
// thread, so the program keeps answering; the windows named by setHiddenWhileShown are hidden while the gauge
// shows and come back when it closes.
#include <QDialog>
#include <QList>
#include <QPointer>
#include <atomic>
#include <memory>
#include <optional>

#include "optimizer/classic_analysis.h"
#include "xvid/xvid_stats.h"

class QProgressBar;

namespace enc {
class WorkJob;
}

class TForm14 : public QDialog {
    Q_OBJECT
public:
    explicit TForm14(QWidget* parent = nullptr);
    ~TForm14() override;

    QProgressBar* Gauge1 = nullptr;

    void setHiddenWhileShown(const QList<QWidget*>& windows);

    // Reads STATS_PATH (in the format of API, or the one its content shows) with the gauge shown,
    // then reports the end of the reading (M13), divides the film and emits analysisFinished; a
    // failure shows M14 with its reason and emits analysisFailed. Closing the gauge cancels.
    void analizar(const QString& statsPath, std::optional<enc::XvidGeneration> api,
                  const enc::ClassicInputs& inputs);
    bool running() const { return job_ != nullptr; }

    // The gauge for an analysis that runs elsewhere (the optimizer's run): shown, fed with
    // progreso(), hidden by terminar(); closing it asks for a stop (stopRequested).
    void seguir();
    void progreso(std::int64_t done, std::int64_t total);
    void terminar();

    // The gauge after entry DONE of TOTAL.
    static int gaugeValue(std::int64_t done, std::int64_t total);

signals:
    void analysisFinished(const enc::ClassicResult& result);
    void analysisFailed(const QString& why);
    void analysisCancelled();
    // The user closed the gauge of a followed analysis.
    void stopRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void hideEvent(QHideEvent* event) override;

private:
    // What the job finds: the statistics read, then the film divided.
    struct Analysis {
        enc::StatsReadResult read;
        std::optional<enc::ClassicResult> division;
    };
    void analysisDone();
    void fail(const QString& why);

    QList<QPointer<QWidget>> companions_;
    std::unique_ptr<enc::WorkJob> job_;
    std::shared_ptr<Analysis> analysis_;
    bool following_ = false;
};
