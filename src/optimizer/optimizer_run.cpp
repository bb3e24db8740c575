#include "optimizer/optimizer_run.h"

#include <QTimer>

#include "optimizer/optimized_script.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "script/registry_snapshot.h"

namespace enc {

namespace {

const QString kZero = QStringLiteral("0");

// The credits boxes as the classic analysis takes them.
std::optional<CreditsFrames> creditsFrames(const ScriptSourceValues& s) {
    const auto a = parseInteger(s.startCreditsFirst);
    const auto b = parseInteger(s.startCreditsLast);
    const auto c = parseInteger(s.endCreditsFirst);
    const auto d = parseInteger(s.endCreditsLast);
    if (!a || !b || !c || !d) return std::nullopt;
    return CreditsFrames{*a, *b, *c, *d};
}

// The one line of a failed tool run that says why.
QString encodeFailure(const ProcessOutcome& outcome) {
    if (!outcome.started)
        return QStringLiteral("avs2avi could not be started: %1").arg(outcome.errorText.trimmed());
    // One line: the one that says what is wrong, not the places it was seen at.
    QString reason = failureReasonOf(outcome.errorText).section(QLatin1Char('\n'), 0, 0);
    if (outcome.crashed) return QStringLiteral("the first pass ended abnormally (avs2avi crashed)");
    if (reason.isEmpty()) reason = QStringLiteral("exit status %1").arg(outcome.exitCode);
    return QStringLiteral("the first pass failed: %1").arg(reason);
}

// The analysis of the first pass's statistics and the optimized script's lines, into OUT; why it
// failed, or empty (also when CONTROL asked it to stop).
QString analyseFirstPass(const OptimizerInputs& inputs, const QString& statsPath, const QString& resultsPath,
                         const WorkControl& control, OptimizerOutcome& out) {
    const bool classic = inputs.mode == OptimizerMode::Classic;
    const XvidGeneration form = classic && inputs.generation == XvidGeneration::DevApi3
                                    ? XvidGeneration::DevApi3
                                    : XvidGeneration::DevApi4;
    const StatsReadResult read = readStatsFile(statsPath, form, control);
    if (control.cancelRequested()) return {};
    if (!read.stats) return QStringLiteral("the first-pass statistics cannot be read: %1").arg(read.error);
    if (classic) {
        out.classic =
            analyseClassic(*read.stats, {inputs.frameCount, *creditsFrames(inputs.source)}, control);
        if (control.cancelRequested()) return {};
        if (!out.classic.ok)
            return QStringLiteral("the first-pass statistics cannot be analysed: %1").arg(out.classic.error);
        out.script = out.baseScript;
        out.script << classicOptimizedLines(out.classic, inputs.choices, inputs.source);
        return {};
    }
    ClassInputs in;
    in.frameCount = inputs.frameCount;
    in.width = static_cast<int>(parseInteger(inputs.source.width).value_or(0));
    in.height = static_cast<int>(parseInteger(inputs.source.height).value_or(0));
    in.videoKb = inputs.videoKb;
    in.dvdSource = inputs.source.sourceIsD2v;
    in.samplePercent = inputs.samplePercent;
    out.classes = analyseClassesToFile(*read.stats, in, resultsPath, control);
    if (control.cancelRequested()) return {};
    if (!out.classes.ok)
        return QStringLiteral("the first-pass statistics cannot be analysed: %1").arg(out.classes.error);
    out.script = newOptimizedScript(inputs.finalScript, out.classes.joinLine);
    return {};
}

}  // namespace

QString optimizerInputsProblem(const OptimizerInputs& in) {
    if (in.frameCount <= 0) return QStringLiteral("no film is open (the frame count is 0)");
    if (in.baseScript.isEmpty()) return QStringLiteral("the first-pass script is empty");
    if (!creditsFrames(in.source)) return QStringLiteral("a credits box holds no whole number");
    if (in.mode == OptimizerMode::New) {
        if (in.samplePercent < 10 || in.samplePercent > 100 || in.samplePercent % 10 != 0)
            return QStringLiteral("the sample percentage must be 10 to 100 in steps of 10, not %1")
                .arg(in.samplePercent);
        if (in.finalScript.isEmpty()) return QStringLiteral("the final script is empty");
        if (in.generation != XvidGeneration::DevApi4)
            return QStringLiteral("the new optimizer works with XviD 1.x (Dev-Api-4) statistics only");
        if (in.videoKb <= 0) return QStringLiteral("the planned video size must be above 0");
        if (!parseInteger(in.source.width) || !parseInteger(in.source.height))
            return QStringLiteral("the width and height must be whole numbers");
    }
    return {};
}

bool setOptimizerCodec(RunCodecSettings& codec, OptimizerMode mode, XvidGeneration generation,
                       const std::function<void(const QString&)>& keyMissing,
                       const std::function<void()>& configure) {
    Registry& settings = codec.settings();
    const Registry::Batch batch(settings);
    if (mode == OptimizerMode::New) generation = XvidGeneration::DevApi4;
    if (generation == XvidGeneration::DevApi4 && !settings.keyExists(RegRoot::CurrentUser, kXvidKeyPath) &&
        keyMissing)
        keyMissing(codecNotConfiguredText());
    // Our avs2avi reads the values of the generation the copy names.
    if (readXvidGeneration(settings) != generation) writeXvidGeneration(settings, generation);
    if (mode == OptimizerMode::Classic) {
        writeOptimizerFirstPass(settings, generation);
    } else {
        writeValueSet(settings, newOptimizerBeforeDialogValues());
        if (configure) {
            settings.save();  // the dialog reads the copy as it is now
            configure();
        }
        writeNewOptimizerFirstPass(settings);
    }
    settings.save();
    return settings.saveError().isEmpty();
}

OptimizerRun::OptimizerRun(const Registry& registry, QObject* parent)
    : QObject(parent), registry_(registry), runner_(new ProcessRunner(this)), settleTimer_(new QTimer(this)) {
    settleTimer_->setSingleShot(true);
    connect(settleTimer_, &QTimer::timeout, this, &OptimizerRun::analyse);
    connect(runner_, &ProcessRunner::lineRead, this, [this](const QString& line) {
        emit toolLine(line);
        if (const auto progress = parseAvs2AviProgressLine(line)) emit encodeProgress(*progress);
    });
    connect(runner_, &ProcessRunner::finished, this, [this] {
        if (ownsEncode_ && stage_ == OptimizerStage::Encoding) encodeEnded(runner_->outcome());
    });
}

OptimizerRun::~OptimizerRun() {
    disconnect(runner_, nullptr, this, nullptr);
    settleTimer_->stop();
    // The encode is stopped by the runner as it goes; the codec's copy goes with this run.
}

void OptimizerRun::setKeyMissingHandler(std::function<void(const QString&)> handler) {
    keyMissing_ = std::move(handler);
}
void OptimizerRun::setSettleMs(int ms) { settleMs_ = std::max(0, ms); }
void OptimizerRun::setProgram(const QString& program) { program_ = program; }

bool OptimizerRun::isRunning() const { return stage_ != OptimizerStage::Idle; }

QStringList OptimizerRun::avs2aviArguments() const {
    QStringList arguments = firstPassArguments(programFolder());
    if (codec_) arguments << codec_->avs2aviArguments();
    return arguments;
}
QString OptimizerRun::avs2aviCommandLine() { return firstPassCommandLine(programFolder()); }

void OptimizerRun::setStage(OptimizerStage stage) {
    if (stage_ == stage) return;
    stage_ = stage;
    emit stageChanged(stage);
}

bool OptimizerRun::start(const OptimizerInputs& inputs) {
    if (isRunning()) return false;
    if (!prepare(inputs)) return true;
    ownsEncode_ = true;
    runner_->start(program_.isEmpty() ? avs2aviProgram() : program_, avs2aviArguments());
    return true;
}

bool OptimizerRun::prepare(const OptimizerInputs& inputs) {
    if (isRunning()) return false;
    inputs_ = inputs;
    outcome_ = {};
    ownsEncode_ = false;
    setStage(OptimizerStage::Encoding);
    if (const QString why = optimizerInputsProblem(inputs); !why.isEmpty()) {
        finish(OptimizerStatus::Failed, why);
        return false;
    }
    QString error;
    if (!workFiles_.lock(QStringLiteral("temporal"), &error)) {
        finish(OptimizerStatus::Failed, error);
        return false;
    }
    removeOptimizerWorkFiles();
    QStringList script;
    if (inputs.mode == OptimizerMode::Classic) {
        const ClassicFirstPass pass = classicFirstPass(inputs.baseScript, inputs.choices, inputs.source);
        if (!pass.ok()) {
            finish(OptimizerStatus::Failed, pass.error);
            return false;
        }
        outcome_.baseScript = pass.base;
        script = pass.script;
    } else {
        script = newFirstPass(inputs.baseScript, inputs.choices, inputs.samplePercent);
    }
    if (!writeLinesAtomically(firstPassScriptPath(), script, &error)) {
        finish(OptimizerStatus::Failed,
               QStringLiteral("the first-pass script cannot be written: %1").arg(error));
        return false;
    }
    codec_ = std::make_unique<RunCodecSettings>(registry_);
    if (!codec_->error().isEmpty()) {
        finish(OptimizerStatus::Failed, codec_->error());
        return false;
    }
    if (!setOptimizerCodec(*codec_, inputs.mode, inputs.generation, keyMissing_)) {
        finish(OptimizerStatus::Failed,
               QStringLiteral("the codec settings of the first pass cannot be written: %1")
                   .arg(codec_->settings().saveError()));
        return false;
    }
    return true;
}

void OptimizerRun::cancel() {
    switch (stage_) {
    case OptimizerStage::Encoding:
        if (ownsEncode_ && runner_->isRunning()) runner_->cancel();
        break;
    case OptimizerStage::Settling:
        settleTimer_->stop();
        finish(OptimizerStatus::Cancelled);
        break;
    case OptimizerStage::Analysing:
        if (analysis_) analysis_->cancel();
        break;
    case OptimizerStage::Idle: break;
    }
}

void OptimizerRun::encodeEnded(const ProcessOutcome& outcome) {
    if (stage_ != OptimizerStage::Encoding) return;
    codec_.reset();
    if (outcome.cancelled) {
        finish(OptimizerStatus::Cancelled);
        return;
    }
    if (!outcome.succeeded()) {
        finish(OptimizerStatus::Failed, encodeFailure(outcome));
        return;
    }
    setStage(OptimizerStage::Settling);
    settleTimer_->start(settleMs_);
}

void OptimizerRun::analyse() {
    // Everything the work reads is copied here: it runs on a thread of its own.
    const OptimizerInputs inputs = inputs_;
    const QString statsPath = optimizerStatsPath();
    const QString resultsPath = optimizerResultsPath();
    const std::atomic_bool* stopFlag = stop_;
    analysed_ = std::make_shared<OptimizerOutcome>(outcome_);
    const std::shared_ptr<OptimizerOutcome> out = analysed_;
    analysis_ =
        std::make_unique<WorkJob>(QStringLiteral("analysis"), QStringList{}, [=](WorkContext& context) {
            WorkControl control;
            control.progress = context.control().progress;
            control.cancelled = [&context, stopFlag] {
                return context.cancelRequested() || (stopFlag && stopFlag->load());
            };
            return analyseFirstPass(inputs, statsPath, resultsPath, control, *out);
        });
    connect(analysis_.get(), &Job::progressChanged, this, [this] {
        constexpr qint64 kSteps = 1000;
        emit analysisProgress(static_cast<qint64>(analysis_->progress().fraction * kSteps), kSteps);
    });
    connect(analysis_.get(), &Job::ended, this, &OptimizerRun::analysisEnded);
    analysis_->start();
    // Told once the job is there, so that a cancel on hearing it reaches the analysis.
    setStage(OptimizerStage::Analysing);
}

void OptimizerRun::analysisEnded() {
    // Deleted later: this runs inside the job's own signal.
    WorkJob* job = analysis_.release();
    job->deleteLater();
    const bool stopped = stop_ && stop_->load();
    const QString reason = job->failureReason();
    outcome_ = *analysed_;
    analysed_.reset();
    if (job->state() == JobState::Cancelled || stopped) {
        finish(OptimizerStatus::Cancelled);
        return;
    }
    if (job->state() == JobState::Failed) {
        finish(OptimizerStatus::Failed, reason);
        return;
    }
    finish(OptimizerStatus::Succeeded);
}

void OptimizerRun::finish(OptimizerStatus status, const QString& error) {
    outcome_.status = status;
    outcome_.error = error;
    ownsEncode_ = false;
    codec_.reset();
    workFiles_.unlock();
    setStage(OptimizerStage::Idle);
    emit finished();
}

}  // namespace enc
