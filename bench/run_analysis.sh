#!/usr/bin/env bash
# Times the optimizer's two analyses over the statistics of a two-hour film (180,000 frames) made
# from the real first pass in tests/data, in-process and as encuadrometro-cli analyze commands.
# Usage: bench/run_analysis.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target bench_analysis encuadrometro-cli >/dev/null
"$build/bin/bench_analysis" "$top/tests/data/xvid/xvid137_native_2pass1.stats" "$work" "$build/bin/encuadrometro-cli"
