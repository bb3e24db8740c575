#pragma once
// One run of the optimizer ("Ruv Evududuzo" classic mode, "New Ruv Evududuzo" new mode): the work
// files cleared, the first-pass script written, the first-pass values written to a private copy
// of the user's codec settings, our avs2avi run on that copy without blocking the event loop, a
// short pause, then the analysis of the statistics and the optimized script's lines. The user's
// store is only read, so no end of a run (a kill included) can leave the first-pass values in it;
// one run at a time holds the work files. Serves the optimizer window and the command line.
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "jobs/work_job.h"
#include "optimizer/classic_analysis.h"
#include "optimizer/compressibility_classes.h"
#include "optimizer/optimizer_scripts.h"
#include "optimizer/run_codec_settings.h"
#include "platform/process_runner.h"
#include "platform/registry.h"
#include "script/avs2avi_command.h"
#include "script/script_builder.h"
#include "xvid/xvid_settings.h"

class QTimer;

namespace enc {

// What the windows hold when a run starts.
struct OptimizerInputs {
    OptimizerMode mode = OptimizerMode::Classic;
    // Classic: the version question's answer. New mode always runs Dev-Api-4.
    XvidGeneration generation = XvidGeneration::DevApi4;
    QStringList baseScript;       // optimizerStartScripts' base script
    QStringList finalScript;      // new: optimizerStartScripts' final script (ending with the profile)
    ScriptChoices choices;        // Resize, the resize list position, subtitles, the YUY2 choice
    ScriptSourceValues source;    // width, height, credits boxes, whether the film is a DVD project
    std::int64_t frameCount = 0;  // frames of the opened film
    std::int64_t videoKb = 0;     // planned video size (new mode)
    int samplePercent = 100;      // new mode: 10 ... 100 in steps of 10
};

// Why INPUTS cannot start a run (no frames, a bad sample percentage, credits boxes that hold no
// integer, an empty script ...); empty when they can.
QString optimizerInputsProblem(const OptimizerInputs& inputs);

// ---- The codec settings of the first pass ----

// Writes the first-pass values of MODE and GENERATION (and the generation answer our avs2avi
// reads) to CODEC, the run's private copy of the user's settings. Dev-Api-4 tells KEYMISSING
// when the user's store holds no codec key yet (the copy then starts from the codec's defaults).
// New mode writes mode 1, calls CONFIGURE (the window opens the codec's dialog on the copy; may
// be empty), then the new optimizer's values. False when the copy cannot be written.
bool setOptimizerCodec(RunCodecSettings& codec, OptimizerMode mode, XvidGeneration generation,
                       const std::function<void(const QString& notice)>& keyMissing = {},
                       const std::function<void()>& configure = {});

// ---- The run ----

enum class OptimizerStage { Idle, Encoding, Settling, Analysing };
enum class OptimizerStatus { None, Succeeded, Failed, Cancelled };

struct OptimizerOutcome {
    OptimizerStatus status = OptimizerStatus::None;
    QString error;              // Failed: why, in a line or two
    bool codecRestored = true;  // always: the user's settings are never changed by a run
    QStringList baseScript;     // classic: the base with the start-credits line, as the window keeps it
    QStringList script;         // Succeeded: the optimized script
    ClassicResult classic;      // classic mode's analysis
    ClassResult classes;        // new mode's analysis
};

class OptimizerRun : public QObject {
    Q_OBJECT
public:
    // Pause between the end of the first pass and the analysis: our avs2avi has closed the
    // statistics file when it ends, so a moment for the windows to settle is enough.
    static constexpr int kDefaultSettleMs = 300;

    // REGISTRY is the user's store, which the run reads its codec settings from.
    explicit OptimizerRun(const Registry& registry, QObject* parent = nullptr);
    // A run still going on is cancelled.
    ~OptimizerRun() override;

    // Told when the codec's key is missing at the Dev-Api-4 export (notice text, caption "Info").
    void setKeyMissingHandler(std::function<void(const QString& notice)> handler);
    // The run's copy of the codec settings, from prepare() until the run ends: what a codec
    // dialog opened for the first pass edits. Only valid while isRunning().
    Registry& codecSettings() { return codec_->settings(); }
    void setSettleMs(int ms);
    // A flag set from outside the event loop (a signal handler): the analysis stops at its next
    // check and the run ends as cancelled.
    void setStopFlag(const std::atomic_bool* stop) { stop_ = stop; }
    // The avs2avi program to run; empty (the default) means avs2aviProgram().
    void setProgram(const QString& program);

    // The whole run: prepare(), our avs2avi on the first-pass script, encodeEnded(). Returns at
    // once; finished() follows. When the run cannot start (bad inputs, the script cannot be
    // written) finished() is emitted before start() returns. False while a run goes on.
    bool start(const OptimizerInputs& inputs);
    // Cancels the encode, the pause before the analysis or the analysis; finished() follows with
    // Cancelled.
    void cancel();
    bool isRunning() const;
    OptimizerStage stage() const { return stage_; }
    const OptimizerOutcome& outcome() const { return outcome_; }

    // For a window that runs avs2avi in its own progress window: the steps before the encode
    // (work files taken and removed, "temporal.avs" written, the codec's copy set). False with
    // outcome() Failed when something fails; finished() is emitted then too.
    bool prepare(const OptimizerInputs& inputs);
    // The encode of the first pass, as arguments of our avs2avi (reading the run's copy of the
    // codec settings) and as the classic text.
    QStringList avs2aviArguments() const;
    static QString avs2aviCommandLine();
    // After the encode: the pause, the analysis; finished() follows.
    void encodeEnded(const ProcessOutcome& outcome);

signals:
    void stageChanged(enc::OptimizerStage stage);
    // A progress report of our avs2avi, and every stdout line it writes.
    void encodeProgress(const enc::Avs2AviProgress& progress);
    void toolLine(const QString& line);
    // Entries of the statistics read and analysed.
    void analysisProgress(qint64 done, qint64 total);
    void finished();

private:
    void setStage(OptimizerStage stage);
    void finish(OptimizerStatus status, const QString& error = QString());
    void analyse();
    void analysisEnded();

    const Registry& registry_;
    ProcessRunner* runner_;
    QTimer* settleTimer_;
    std::function<void(const QString&)> keyMissing_;
    QString program_;
    int settleMs_ = kDefaultSettleMs;
    const std::atomic_bool* stop_ = nullptr;
    OptimizerInputs inputs_;
    std::unique_ptr<RunCodecSettings> codec_;
    WorkFilesLock workFiles_;
    OptimizerOutcome outcome_;
    OptimizerStage stage_ = OptimizerStage::Idle;
    // The analysis runs as a job of its own, off the event loop's thread; what it finds is
    // written into analysed_ and taken into outcome_ when it ends.
    std::unique_ptr<WorkJob> analysis_;
    std::shared_ptr<OptimizerOutcome> analysed_;
    bool ownsEncode_ = false;
};

}  // namespace enc
