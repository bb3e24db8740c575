#pragma once
// The optimizer's work files, the first-pass script it encodes, and the lines of the optimized
// script it writes after the analysis.
#include <QString>
#include <QStringList>

#include "optimizer/classic_analysis.h"
#include "script/script_builder.h"

namespace enc {

// Work files in the program folder: "temporal.avs", "temporal.avi", "firstpass.log",
// "optimo.stats", "Resultados.dat"; and the codec's "resume.codec".
QString firstPassScriptPath();
QString firstPassOutputPath();
QString firstPassLogPath();
QString optimizerStatsPath();
QString optimizerResultsPath();
QString resumeCodecPath();
// Before a run: "resume.codec", "temporal.avi", "temporal.avs", "firstpass.log", "optimo.stats".
void removeOptimizerWorkFiles();
// When the optimizer window closes: "temporal.avi", "temporal.avs", "resume.codec".
void removeFirstPassFiles();

// The sampling line of the new optimizer's first pass: "SelectRangeEvery(1400 div P,14)" below 90,
// "SelectRangeEvery(3000,2700)" for 90, empty for 100.
QString sampleLine(int samplePercent);

// The resize text appended to a clip for the save window's resize list position (".LanczosResize(W,H)"),
// empty when "Resize" is off.
QString clipResize(const ScriptChoices& choices, const ScriptSourceValues& source);
// The blur text of a motion level: "" for 1, ".blur(0.1,0.1)" for 5 ... ".blur(1.3,1.3)" for 90.
QString levelBlur(int level);

// The start-credits clip line "a=trim(E23,E24-1)" (+ ".BilinearResize(W,H)" with Resize), or empty
// without start credits. Fails (ERROR set) when a credits box holds no integer.
QString startCreditsLine(const ScriptChoices& choices, const ScriptSourceValues& source, QString* error);

// Classic mode: BASE (the classic variant) with the start-credits clip line added.
struct ClassicFirstPass {
    QStringList base;    // the base script with the start-credits line: the optimized script's head
    QStringList script;  // what "temporal.avs" holds
    QString error;       // a credits box that holds no integer
    bool ok() const { return error.isEmpty(); }
};
// The first-pass script: the base with the start-credits line, then (Resize and credits marked)
// the main-part line, the end-credits line and the join, or (Resize only) the plain resize line,
// then "ConvertToYUY2" when the classic VirtualDub choice is set.
ClassicFirstPass classicFirstPass(const QStringList& base, const ScriptChoices& choices,
                                  const ScriptSourceValues& source);

// New mode: BASE (the new first-pass variant), "ConvertToYUY2" with the classic VirtualDub
// choice, then the sampling line.
QStringList newFirstPass(const QStringList& base, const ScriptChoices& choices, int samplePercent);

// The lines the classic analysis adds to the base script: one line per clip of the main part
// (trim, blur, resize), the end-credits clip, the join, subtitles and "ConvertToYUY2". The
// start-credits clip of RESULT is already in the base (classicFirstPass) and is not written again.
QStringList classicOptimizedLines(const ClassicResult& result, const ScriptChoices& choices,
                                  const ScriptSourceValues& source);

// The new mode's optimized script: the final script and the join line.
QStringList newOptimizedScript(const QStringList& finalScript, const QString& joinLine);

// Writes an optimized script to PATH as a whole (temporary file, then rename), never half.
bool writeOptimizedScript(const QString& path, const QStringList& lines, QString* error = nullptr);

}  // namespace enc
