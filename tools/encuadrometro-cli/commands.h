#pragma once
#include <QStringList>

// Each subcommand takes its arguments (without the program and subcommand names) and returns the
// exit status: 0 done, 2 bad input (one line on stderr naming the problem), others as documented.
namespace cli {
int runPlan(const QStringList& args);
int runProbe(const QStringList& args);
int runFrame(const QStringList& args);
int runAutocrop(const QStringList& args);
int runAnalyze(const QStringList& args);
int runRender(const QStringList& args);
int runOptimize(const QStringList& args);
int runEncode(const QStringList& args);
int runQueue(const QStringList& args);
}  // namespace cli
