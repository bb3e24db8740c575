#!/usr/bin/env bash
# Two-pass encode of the worked example's script (crop 8/72/8/74, Lanczos to 640x272) over a
# generated grainy 720x576 MPEG-2 film: our avs2avi -2 against ffmpeg's libxvid with the same
# settings (bitrate, B-frames and their quantizer ratio, motion search, chroma motion, four vectors
# (ours: with motion search above 4), trellis, no rate-distortion decisions, key interval, closed
# GOPs, two threads; both first passes are quick ones, as ffmpeg's always is and ours is unless
# "full1pass" is set), whole processes in the same run, RUNS times by turns; medians, and the thread count of our run. Motion search 5
# (advanced diamond and half-pel refinement of 16x16 blocks) is ffmpeg's -me_quality 2; our 6 adds a
# square search ffmpeg has no setting for.
#   bench/run_avs2avi.sh [SECONDS_OF_FILM] [RUNS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$top/build/bin}
seconds=${1:-120}
runs=${2:-1}
frames=$((seconds * 25))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ffmpeg -v error -f lavfi -i "testsrc2=size=704x432:rate=25" -frames:v "$frames" \
  -vf "noise=alls=12:allf=t+u,pad=720:576:8:72" \
  -c:v mpeg2video -b:v 6M -g 12 -bf 2 -f vob film.vob
"$bin/encuadrometro-d2v" film.d2v film.vob 2>/dev/null
printf 'Mpeg2Source("film.d2v")\r\ncrop(8,72,-8,-74)\r\nLanczosResize(640,272)\r\n' > film.avs

kbps=1000
desired_kb=$(( seconds * kbps * 1000 / 8 / 1024 ))
cat > registry.reg <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\GNU\\XviD]
"desired_size"=dword:$(printf '%08x' "$desired_kb")
"max_bframes"=dword:00000002
"bquant_ratio"=dword:00000096
"bquant_offset"=dword:00000064
"motion_search"=dword:00000005
"vhq_mode"=dword:00000000
"chromame"=dword:00000001
"trellis_quant"=dword:00000001
"max_key_interval"=dword:0000012c
"num_threads"=dword:00000002
REG

export ENCUADROMETRO_REGISTRY=$work/registry.reg ENCUADROMETRO_HOME=$work
now() { date +%s.%N; }
xvid=(-c:v libxvid -b:v ${kbps}k -bf 2 -b_qfactor 1.5 -b_qoffset 1 -me_quality 2 -cmp chroma -flags +mv4+cgop
      -trellis 1 -g 300 -threads 2)
vf="crop=704:430:8:72,scale=640:272:flags=lanczos"
ours=() theirs=()
for i in $(seq "$runs"); do
  t0=$(now)
  "$bin/avs2avi" film.avs ours.avi -w -2 > ours.log 2>/dev/null
  t1=$(now)
  ffmpeg -v error -y -i film.vob -vf "$vf" "${xvid[@]}" -pass 1 -passlogfile ff -an -f avi /dev/null
  ffmpeg -v error -y -i film.vob -vf "$vf" "${xvid[@]}" -pass 2 -passlogfile ff -an ffmpeg.avi
  t2=$(now)
  ours+=("$(echo "$t1 - $t0" | bc -l)") theirs+=("$(echo "$t2 - $t1" | bc -l)")
done
# Threads started, counted on one more run of ours (strace slows it, so it is not timed).
strace -f -qq -e trace=clone,clone3 -o threads.txt "$bin/avs2avi" film.avs threads.avi -w -2 > /dev/null 2>&1
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
ours=$(median "${ours[@]}")
theirs=$(median "${theirs[@]}")
bytes=$(grep -o 'bytes=[0-9]*' ours.log | tail -1 | cut -d= -f2)
passes=$(grep -o 'passes=[0-9]*' ours.log | tail -1 | cut -d= -f2)
echo "film: $frames frames 720x576 -> 640x272, target $desired_kb KB; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "threads our run started: $(grep -c clone threads.txt) over $passes passes (xvidcore starts its motion-search threads for each frame)"
printf 'avs2avi -2: %.2f s median of %d (%.1f fps over %d passes)\n' "$ours" "$runs" "$(echo "$passes * $frames / $ours" | bc -l)" "$passes"
printf 'ffmpeg libxvid 2 passes: %.2f s\n' "$theirs"
printf 'ratio ours/ffmpeg: %.2f\n' "$(echo "$ours / $theirs" | bc -l)"
printf 'video bytes + 24 per frame vs desired: %.3f\n' "$(echo "($bytes + 24 * $frames) / ($desired_kb * 1024)" | bc -l)"
