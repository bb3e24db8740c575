#!/usr/bin/env bash
# Script engine benchmark: renders the worked-example script (crop 8/72/8/74, UnFilter, Undot,
# FluxSmooth, LanczosResize 640x272 with blurred bilinear end credits) over a generated SD film,
# and the nearest FFmpeg filter chain on the same film, both as whole processes in the same run.
# Prints the median of three runs, the fps of each and the ratio, then random-frame access time.
#
# usage: bench/avs_bench.sh [MINUTES]   (build first: the avs_render target, bench/avs)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
render=$build/bin/avs_render
minutes=${1:-3}
[ -x "$render" ] || { echo "avs_render not built ($render); build the bench/avs target first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=$((minutes * 60 * 25))
credits=$((frames - 250))

echo "generating ${minutes} min of 720x576 MPEG-4 AVI (${frames} frames)..."
ffmpeg -v error -y -f lavfi -i "testsrc2=size=720x576:rate=25" -frames:v "$frames" -c:v mpeg4 -q:v 4 -g 12 "$work/film.avi"
cat > "$work/worked.avs" <<AVS
LoadPlugin("mpeg2dec3.dll")
LoadPlugin("unfilter.dll")
LoadPlugin("undot.dll")
LoadPlugin("Fluxsmooth.dll")

Avisource("film.avi",false)

Crop(8,72,-8,-74,align=true)
UnFilter(-5,-5)
Undot()
Fluxsmooth(7,7)
b=trim(0,$((credits - 1))).LanczosResize(640,272)
c=trim($credits,$((frames - 1))).blur(0.5,0.5).BilinearResize(640,272)
b+c
AVS
# FFmpeg has no FluxSmooth or UnFilter: hqdn3d and a mild unsharp soften stand in.
chain="crop=704:430:8:72,unsharp=5:5:-0.3:5:5:-0.3,removegrain=1:1:1,hqdn3d=4:4:6:6,scale=640:272:flags=lanczos"

# wall-clock seconds and user CPU seconds of a whole process
seconds() { /usr/bin/time -f "%e %U" "$@" 2>&1 >/dev/null | tail -1; }
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
ours=(); ff=(); ff1=(); oursCpu=(); ffCpu=(); ff1Cpu=()
for run in 1 2 3; do
    read -r e u < <(seconds "$render" "$work/worked.avs"); ours+=("$e"); oursCpu+=("$u")
    read -r e u < <(seconds ffmpeg -v error -i "$work/film.avi" -vf "$chain" -f null -); ff+=("$e"); ffCpu+=("$u")
    read -r e u < <(seconds ffmpeg -v error -threads 1 -filter_threads 1 -i "$work/film.avi" -vf "$chain" -f null -)
    ff1+=("$e"); ff1Cpu+=("$u")
done
awk -v n="$frames" -v o="$(median "${ours[@]}")" -v f="$(median "${ff[@]}")" -v f1="$(median "${ff1[@]}")" \
    -v oc="$(median "${oursCpu[@]}")" -v fc="$(median "${ffCpu[@]}")" -v f1c="$(median "${ff1Cpu[@]}")" 'BEGIN {
    printf "                    wall s    fps   | user CPU s  frames per CPU s\n"
    printf "engine (1 thread): %7.2f %7.1f   | %7.2f %9.1f\n", o, n / o, oc, n / oc
    printf "ffmpeg:            %7.2f %7.1f   | %7.2f %9.1f\n", f, n / f, fc, n / fc
    printf "ffmpeg (1 thread): %7.2f %7.1f   | %7.2f %9.1f\n", f1, n / f1, f1c, n / f1c
    printf "fps ratio engine/ffmpeg: %.2f; against ffmpeg with 1 thread: %.2f; CPU ratio (1 thread): %.2f\n", f / o, f1 / o, f1c / oc
}'
"$render" "$work/worked.avs" 50 | grep random_ms | sed 's/^/random access, mean ms per frame (50 frames): /'
