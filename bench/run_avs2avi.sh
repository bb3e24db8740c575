#!/usr/bin/env bash
# Two-pass encode of the worked example's script (crop 8/72/8/74, Lanczos to 640x272) over a
# generated 720x576 MPEG-2 film: our avs2avi -2 against ffmpeg's libxvid with the same bitrate,
# B-frames and motion settings, whole processes in the same run.
#   bench/run_avs2avi.sh [SECONDS_OF_FILM]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$top/build/bin}
seconds=${1:-120}
frames=$((seconds * 25))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ffmpeg -v error -f lavfi -i "testsrc2=size=704x432:rate=25" -frames:v "$frames" -vf pad=720:576:8:72 \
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
"motion_search"=dword:00000006
"vhq_mode"=dword:00000001
REG

export ENCUADROMETRO_REGISTRY=$work/registry.reg ENCUADROMETRO_HOME=$work
now() { date +%s.%N; }
t0=$(now)
"$bin/avs2avi" film.avs ours.avi -w -2 > ours.log 2>/dev/null
t1=$(now)
ffmpeg -v error -y -i film.vob -vf "crop=704:430:8:72,scale=640:272:flags=lanczos" -c:v libxvid -b:v ${kbps}k \
  -bf 2 -me_quality 6 -pass 1 -passlogfile ff -an -f avi /dev/null
ffmpeg -v error -y -i film.vob -vf "crop=704:430:8:72,scale=640:272:flags=lanczos" -c:v libxvid -b:v ${kbps}k \
  -bf 2 -me_quality 6 -pass 2 -passlogfile ff -an ffmpeg.avi
t2=$(now)

ours=$(echo "$t1 - $t0" | bc -l)
theirs=$(echo "$t2 - $t1" | bc -l)
bytes=$(grep -o 'bytes=[0-9]*' ours.log | tail -1 | cut -d= -f2)
echo "film: $frames frames 720x576 -> 640x272, target $desired_kb KB"
grep '^progress' ours.log | awk '$2=="pass=1"' | tail -1 | sed 's/^/pass 1 last: /'
grep '^progress' ours.log | awk '$2=="pass=2"' | tail -1 | sed 's/^/pass 2 last: /'
printf 'avs2avi -2: %.2f s (%.1f fps over both passes)\n' "$ours" "$(echo "2 * $frames / $ours" | bc -l)"
printf 'ffmpeg libxvid 2 passes: %.2f s\n' "$theirs"
printf 'ratio ours/ffmpeg: %.2f\n' "$(echo "$ours / $theirs" | bc -l)"
printf 'video bytes + 24 per frame vs desired: %.3f\n' "$(echo "($bytes + 24 * $frames) / ($desired_kb * 1024)" | bc -l)"
