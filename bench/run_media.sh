#!/usr/bin/env bash
# Benchmarks the .d2v source on a generated PAL film (720x576, 25 fps, open GOPs of 12 pictures,
# about 6 Mbit/s) and compares exact-frame extraction with ffmpeg's select filter in the same run.
# Usage: bench/run_media.sh [MINUTES] [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-3}
build=${2:-$top/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target bench_media encuadrometro-cli encuadrometro-d2v >/dev/null
bin=$build/bin
frames=$((minutes * 60 * 25))

echo "making a ${minutes}-minute film ($frames pictures)..." >&2
ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=720x576:rate=25,noise=alls=6:allf=t" -frames:v "$frames" \
  -c:v mpeg2video -g 12 -bf 2 -b:v 6M -maxrate 9M -bufsize 1835k -f dvd "$work/film.vob"
# Indexing, as "Abrir" does before a VOB opens (the film was just written: it is read from the page cache).
t=$(date +%s%N)
"$bin/encuadrometro-d2v" "$work/film.d2v" "$work/film.vob" 2>/dev/null
echo "(i) indexing the ${minutes}-minute film ($(($(stat -c %s "$work/film.vob") / 1048576)) MB): $(( ($(date +%s%N) - t) / 1000000 )) ms"

"$bin/bench_media" "$work/film.d2v" "$work/film.vob" 200

now() { date +%s%N; }
ours=() theirs=() exact=0 checked=0
for n in 37 311 1000 1500 2222 2999 3456 4012 4444; do
  [ "$n" -lt $((frames - 2)) ] || continue
  t=$(now); "$bin/encuadrometro-cli" frame "$work/film.d2v" "$n" "$work/ours.png"; ours+=($(( ($(now) - t) / 1000000 )))
  t=$(now); ffmpeg -v error -nostdin -y -i "$work/film.vob" -vf "select=eq(n\,$n)" -frames:v 1 "$work/theirs.png"
  theirs+=($(( ($(now) - t) / 1000000 )))
  # Same picture? ImageMagick's mean error over the frame (0 = identical pixels).
  err=$(compare -metric MAE "$work/ours.png" "$work/theirs.png" null: 2>&1 | sed 's/ .*//' || true)
  checked=$((checked + 1))
  awk -v e="$err" 'BEGIN { exit !(e < 300) }' && exact=$((exact + 1))
done
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
mo=$(median "${ours[@]}")
mt=$(median "${theirs[@]}")
echo "(c) one exact frame as a whole process: encuadrometro-cli frame median ${mo} ms, ffmpeg select median ${mt} ms" \
     "= $(awk -v a="$mo" -v b="$mt" 'BEGIN { printf "%.1f", b / a }')x faster; same picture in $exact of $checked"
