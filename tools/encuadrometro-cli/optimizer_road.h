#pragma once
// The optimizer run as the command line drives it (the optimize and encode subcommands): the
// scripts the save window hands the optimizer, and the run itself with its progress on stderr.
#include <QString>
#include <atomic>

#include "optimizer/optimizer_run.h"

namespace cli {

// Fills IN's base (and, in new mode, final) script for the save window's default choices and
// the default profile; the reason when they cannot be built, empty otherwise.
QString buildOptimizerScripts(enc::OptimizerInputs& in);

// The whole run (first pass, analysis), the event loop running until it ends; progress on stderr.
// STOP, set from a signal handler, cancels it.
enc::OptimizerOutcome runOptimizer(const enc::OptimizerInputs& in, const std::atomic_bool* stop);

}  // namespace cli
