#!/usr/bin/env bash
# Script rendering like for like: `encuadrometro-cli render` of
#   Mpeg2Source + Crop + FluxSmooth + LanczosResize(640,352)   against  ffmpeg crop,hqdn3d,scale lanczos
#   Mpeg2Source + Crop + Undot      + LanczosResize(640,352)   against  ffmpeg crop,removegrain=1,scale lanczos
# over a grainy 720x576 25 fps MPEG-2 film, whole processes run back to back, RUNS times each; prints
# the median fps of each (wall clock, and per CPU second) and the ratios, with the machine's load.
#
#   bench/run_render.sh BUILD_DIR [SECONDS_OF_FILM] [RUNS]     (or BUILD_DIR=... in the environment)
# The tree is never built here: build encuadrometro-cli and encuadrometro-d2v first. The film is made
# once into $BENCH_WORK (default BUILD_DIR/bench-work) and reused.
set -euo pipefail
build=${1:-${BUILD_DIR:-}}
seconds=${2:-60}
runs=${3:-3}
[ -n "$build" ] || { echo "usage: $0 BUILD_DIR [SECONDS_OF_FILM] [RUNS]" >&2; exit 2; }
cli=$build/bin/encuadrometro-cli
indexer=$build/bin/encuadrometro-d2v
for b in "$cli" "$indexer"; do
    [ -x "$b" ] || { echo "$b is missing: build encuadrometro-cli and encuadrometro-d2v in $build first" >&2; exit 2; }
done
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 2; }
work=${BENCH_WORK:-$build/bench-work}
mkdir -p "$work"
work=$(cd "$work" && pwd)
film=grain_${seconds}s

if [ ! -s "$work/$film.d2v" ]; then
    echo "making $work/$film.mpg (grainy 720x576, $seconds s) and its project..." >&2
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=720x576:rate=25,noise=alls=20:allf=t" -t "$seconds" \
        -c:v mpeg2video -b:v 8M -maxrate 9M -bufsize 1835k -g 12 -bf 2 -f vob "$work/$film.mpg"
    "$indexer" "$work/$film.d2v" "$work/$film.mpg" 2>/dev/null
fi

# Crop 8 left and right, 16 top and bottom: 704x544, then Lanczos to 640x352 (taps 3 both).
crop_avs="Crop(8,16,-8,-16)"
crop_ff="crop=704:544:8:16"
scale_ff="scale=640:352:flags=lanczos"
printf 'Mpeg2Source("%s.d2v")\n%s\nFluxSmooth(7,7)\nLanczosResize(640,352)\n' "$film" "$crop_avs" > "$work/flux.avs"
printf 'Mpeg2Source("%s.d2v")\n%s\nUndot()\nLanczosResize(640,352)\n' "$film" "$crop_avs" > "$work/undot.avs"
ff_flux="$crop_ff,hqdn3d,$scale_ff"
ff_undot="$crop_ff,removegrain=1:1:1,$scale_ff"

command -v /usr/bin/time >/dev/null || { echo "/usr/bin/time is missing (Debian package time)" >&2; exit 2; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
frames=$("$cli" probe "$work/flux.avs" | sed -n 's/^frames=//p')

# Runs a command; sets "wall cpu" seconds (cpu: user + system, all threads) in $timing.
timed() {
    /usr/bin/time -o "$work/time.txt" -f "%e %U %S" "$@"
    timing=$(awk '{ print $1, $2 + $3 }' "$work/time.txt")
}

# Prints the medians "ours_fps ffmpeg_fps ours_fps_per_cpu ffmpeg_fps_per_cpu" for one chain: frames per
# wall-clock second, and frames per CPU second (less skewed when other programs share the cores).
compare() {
    local script=$1 chain=$2 ow=() oc=() fw=() fc=() wall cpu
    for _ in $(seq "$runs"); do
        timed "$cli" render "$work/$script" > "$work/render.txt"
        grep -qx "frames=$frames" "$work/render.txt" || { echo "render did not give $frames frames" >&2; exit 1; }
        read -r wall cpu <<< "$timing"
        ow+=("$(echo "$frames / $wall" | bc -l)"); oc+=("$(echo "$frames / $cpu" | bc -l)")
        timed ffmpeg -v error -i "$work/$film.mpg" -vf "$chain" -f null -
        read -r wall cpu <<< "$timing"
        fw+=("$(echo "$frames / $wall" | bc -l)"); fc+=("$(echo "$frames / $cpu" | bc -l)")
    done
    echo "$(median "${ow[@]}") $(median "${fw[@]}") $(median "${oc[@]}") $(median "${fc[@]}")"
}

echo "film: $frames frames of grainy 720x576 MPEG-2 -> 704x544 -> 640x352; median of $runs runs"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
read -r of ff ofc ffc < <(compare flux.avs "$ff_flux")
read -r ou fu ouc fuc < <(compare undot.avs "$ff_undot")
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
echo "                      fps: ours  ffmpeg  ratio | frames per CPU second: ours  ffmpeg  ratio"
row() { printf '%-20s %10.1f %7.1f %6.2f | %28.1f %7.1f %6.2f\n' "$1" "$2" "$3" "$(echo "$2 / $3" | bc -l)" \
    "$4" "$5" "$(echo "$4 / $5" | bc -l)"; }
row "FluxSmooth / hqdn3d" "$of" "$ff" "$ofc" "$ffc"
row "Undot / removegrain" "$ou" "$fu" "$ouc" "$fuc"
