#!/usr/bin/env bash
# Two-pass encode of a PAL film through the worked example's kind of script (crop 8/72/8/74,
# Lanczos to 640x352): our avs2avi -2 against ffmpeg's libxvid with the same settings (bitrate,
# B-frames and their quantizer ratio, motion search, chroma motion, four vectors (ours: with motion
# search above 4), trellis, no rate-distortion decisions, key interval, closed GOPs, two threads
# (ours: one per processor, as the stored count holds beside forced processor flags only);
# both first passes are quick ones, as ffmpeg's always is and ours is unless "full1pass" is set).
# Motion search 5 (advanced diamond and half-pel refinement of 16x16 blocks) is ffmpeg's
# -me_quality 2; our 6 adds a square search ffmpeg has no setting for.
#
# Films: "grainy" (strong temporal grain over a moving picture, as a DVD film has it) and
# "pattern" (the moving test pattern, clean). Whole processes are timed, ours and theirs by turns,
# RUNS times; the medians of wall, user and system time are printed, the first passes alone too
# (ours: the first pass as a run of its own), the size against the plan, the md5 of our AVI (the
# same settings must give the same file) and the thread starts and system calls of one of our runs
# under strace, which is not timed.
#   bench/run_avs2avi.sh [SECONDS_OF_FILM] [RUNS] [grainy|pattern|both]
# BESIDE=1: a second encode (ffmpeg libxvid on the same film, over and over) runs beside the timed
# ones, as on a desktop whose other core is taken.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${BIN:-$top/build/bin}" && pwd)
seconds=${1:-60}
runs=${2:-5}
films=${3:-both}
[ "$films" = both ] && films="grainy pattern"
frames=$((seconds * 25))
work=$(mktemp -d)
beside_pid=
cleanup() {
  if [ -n "$beside_pid" ]; then kill -- "-$beside_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

make_film() {  # NAME: NAME.vob and NAME.avs
  [ -f "$1.avs" ] && return
  local picture
  case $1 in
  grainy) picture="testsrc2=size=704x432:rate=25,hue=H=0.3*PI*t,noise=alls=18:allf=t+u" ;;
  pattern) picture="testsrc2=size=704x432:rate=25" ;;
  *) echo "unknown film $1 (grainy or pattern)" >&2; exit 2 ;;
  esac
  ffmpeg -v error -nostdin -y -f lavfi -i "$picture" -frames:v "$frames" -vf "pad=720:576:8:72" \
    -c:v mpeg2video -b:v 6M -g 12 -bf 2 -f vob "$1.vob"
  "$bin/encuadrometro-d2v" "$1.d2v" "$1.vob" > /dev/null 2>&1
  printf 'Mpeg2Source("%s.d2v")\r\ncrop(8,72,-8,-74)\r\nLanczosResize(640,352)\r\n' "$1" > "$1.avs"
}

kbps=1000
desired_kb=$(( seconds * kbps * 1000 / 8 / 1024 ))
# "mode" 1 is the first pass alone (without -2); -2 runs both passes whatever the mode says.
cat > registry.reg <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\GNU\\XviD]
"mode"=dword:00000001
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

xvid=(-c:v libxvid -b:v ${kbps}k -bf 2 -b_qfactor 1.5 -b_qoffset 1 -me_quality 2 -cmp chroma -flags +mv4+cgop
      -trellis 1 -g 300 -threads 2)
vf="crop=704:430:8:72,scale=640:352:flags=lanczos"

# timed NAME COMMAND...: appends the command's wall, user and system seconds to NAME's lists.
timed() {
  local name=$1
  shift
  /usr/bin/time -f '%e %U %S' -o time.txt "$@"
  read -r wall user sys < time.txt
  eval "${name}_wall+=($wall) ${name}_user+=($user) ${name}_sys+=($sys)"
}
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
# medians NAME: sets m_wall, m_user, m_sys and m_cpu (user + system) from NAME's lists.
medians() {
  eval "m_wall=\$(median \"\${${1}_wall[@]}\") m_user=\$(median \"\${${1}_user[@]}\") m_sys=\$(median \"\${${1}_sys[@]}\")"
  m_cpu=$(echo "$m_user + $m_sys" | bc -l)
}
line() { medians "$2"; printf '  %-24s wall %6.2f s  user %6.2f s  sys %5.2f s\n' "$1" "$m_wall" "$m_user" "$m_sys"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# ffmpeg's two passes as one command, so that one timing holds both processes.
cat > ffmpeg2.sh <<FF
set -e
ffmpeg -v error -nostdin -y -i "\$1.vob" -vf "$vf" ${xvid[*]} -pass 1 -passlogfile ff -an -f avi /dev/null
ffmpeg -v error -nostdin -y -i "\$1.vob" -vf "$vf" ${xvid[*]} -pass 2 -passlogfile ff -an ffmpeg.avi
FF

run_film() {  # NAME
  local film=$1
  make_film "$film"
  ours_wall=() ours_user=() ours_sys=() theirs_wall=() theirs_user=() theirs_sys=()
  ours1_wall=() ours1_user=() ours1_sys=() theirs1_wall=() theirs1_user=() theirs1_sys=()
  for i in $(seq "$runs"); do
    timed ours "$bin/avs2avi" "$film.avs" ours.avi -w -2 > ours.log 2>/dev/null
    timed theirs bash ffmpeg2.sh "$film"
    timed ours1 "$bin/avs2avi" "$film.avs" first.avi -w > /dev/null 2>&1
    timed theirs1 ffmpeg -v error -nostdin -y -i "$film.vob" -vf "$vf" "${xvid[@]}" -pass 1 -passlogfile ff1 -an -f avi /dev/null
  done
  # One more run of ours under strace (it slows the run, so it is not timed).
  strace -f -c -qq -o calls.txt "$bin/avs2avi" "$film.avs" traced.avi -w -2 > /dev/null 2>&1
  calls() { awk -v name="$1" '$NF == name { n = $4 } END { print n + 0 }' calls.txt; }

  local bytes passes
  bytes=$(grep -o 'bytes=[0-9]*' ours.log | tail -1 | cut -d= -f2)
  passes=$(grep -o 'passes=[0-9]*' ours.log | tail -1 | cut -d= -f2)
  echo "film $film: $frames frames 720x576 -> 640x352, target $desired_kb KB, $runs runs by turns;" \
       "load $(cut -d' ' -f1-3 /proc/loadavg)${BESIDE:+, a second encode beside}"
  line "avs2avi -2" ours
  local ow=$m_wall oc=$m_cpu os=$m_sys
  line "ffmpeg libxvid 2 passes" theirs
  printf '  ratio ours/ffmpeg: wall %s, processor (user + sys) %s, sys %s\n' \
    "$(ratio "$ow" "$m_wall")" "$(ratio "$oc" "$m_cpu")" "$(ratio "$os" "$m_sys")"
  line "first pass: avs2avi" ours1
  local o1w=$m_wall o1c=$m_cpu
  line "first pass: ffmpeg" theirs1
  printf '  first pass ratio ours/ffmpeg: wall %s, processor %s\n' "$(ratio "$o1w" "$m_wall")" "$(ratio "$o1c" "$m_cpu")"
  printf '  video bytes + 24 per frame vs desired: %.4f (ffmpeg: %.4f of the AVI)\n' \
    "$(echo "($bytes + 24 * $frames) / ($desired_kb * 1024)" | bc -l)" \
    "$(echo "$(stat -c %s ffmpeg.avi) / ($desired_kb * 1024)" | bc -l)"
  echo "  md5 of our AVI: $(md5sum < ours.avi | cut -d' ' -f1)"
  echo "  our run under strace -f -c: threads started $(( $(calls clone) + $(calls clone3) ))" \
       "sched_yield $(calls sched_yield) futex $(calls futex)"
}

if [ -n "${BESIDE:-}" ]; then
  make_film grainy
  # In a process group of its own, so that the whole loop ends with the run.
  setsid bash -c 'while ffmpeg -v error -nostdin -y -i grainy.vob -vf "$0" "${@}" -an -f avi /dev/null; do :; done' \
    "$vf" "${xvid[@]}" &
  beside_pid=$!
fi
for film in $films; do run_film "$film"; done
