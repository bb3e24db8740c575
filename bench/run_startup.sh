#!/usr/bin/env bash
# Start-up of the programs. "cli": the shared libraries each command-line tool loads, and
# whole-process times of `encuadrometro-cli frame` (random frames of a 3-minute film) against
# ffmpeg's exact frame (select), and of `autocrop` against ffmpeg's cropdetect on the same seven
# frames of a 60 s film, run back to back. "window": the time from starting the window program until
# its main window is mapped, against a one-dialog Qt program that loads the same libraries
# (bench_one_dialog), by turns, under Xvfb, each with a fresh settings folder. Builds nothing: give
# the programs' folder.
#   BIN=build/bin bench/run_startup.sh [RUNS] [cli|window|both]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$top/build/bin}
runs=${1:-7}
what=${2:-both}
work=${WORK:-$(mktemp -d)}
[ -n "${WORK:-}" ] || trap 'rm -rf "$work"' EXIT

make_film() {  # NAME SECONDS
  [ -f "$work/$1.d2v" ] && return
  ffmpeg -v fatal -nostdin -y -f lavfi -i "testsrc2=size=720x576:rate=25,noise=alls=8:allf=t" \
    -frames:v $(($2 * 25)) -vf "pad=720:576:0:0,drawbox=0:0:720:72:black:fill,drawbox=0:504:720:72:black:fill" \
    -c:v mpeg2video -g 12 -bf 2 -b:v 6M -maxrate 9M -bufsize 1835k -f dvd "$work/$1.vob"
  "$bin/encuadrometro-d2v" "$work/$1.d2v" "$work/$1.vob" > /dev/null 2>&1
}


# Wall time and processor time (user + system, children included) of one command, in ms; the
# processor time tells the work apart from waiting for a core on a loaded machine.
timed() {
  local t0=$(date +%s%N)
  /usr/bin/time -f '%U %S' -o "$work/cpu" "$@"
  wall=$(( ($(date +%s%N) - t0) / 1000000 ))
  cpu=$(awk '{ printf "%d", ($1 + $2) * 1000 }' "$work/cpu")
}
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# window: run under a display of our own (the script calls itself under xvfb-run).
if [ "$what" = window-here ]; then
  # shown_ms COMMAND...: ms from starting COMMAND until the display maps its first window.
  shown_ms() {
    local events=$work/events t0 pid xev line
    rm -f "$events"
    mkfifo "$events"
    stdbuf -oL xev -root -event substructure > "$events" &
    xev=$!
    exec 3< "$events"
    sleep 0.3  # xev listening
    t0=$(date +%s%N)
    "$@" > /dev/null 2>&1 &
    pid=$!
    while read -r line <&3; do [[ $line == MapNotify* ]] && break; done
    shown=$(( ($(date +%s%N) - t0) / 1000000 ))
    kill "$pid" "$xev" 2>/dev/null || true
    wait "$pid" "$xev" 2>/dev/null || true
    exec 3<&-
  }
  loaded() { ldd "$1" | awk '{ print $1 }' | sort; }
  differ=$(diff <(loaded "$bin/encuadrometro") <(loaded "$bin/bench_one_dialog") | grep -c '^[<>]' || true)
  echo "libraries loaded: encuadrometro $(loaded "$bin/encuadrometro" | wc -l)," \
       "one-dialog program $(loaded "$bin/bench_one_dialog" | wc -l), $differ not in both"
  export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data ENCUADROMETRO_HOME=$work/home
  mkdir -p "$work/home"
  shown_ms "$bin/encuadrometro"  # the first start seeds the settings folder: not counted
  ours=() theirs=()
  for i in $(seq "$runs"); do
    shown_ms "$bin/encuadrometro"; ours+=("$shown")
    shown_ms "$bin/bench_one_dialog"; theirs+=("$shown")
  done
  mo=$(median "${ours[@]}") mt=$(median "${theirs[@]}")
  echo "window shown: encuadrometro median $mo ms (${ours[*]}), one-dialog Qt program $mt ms (${theirs[*]}):" \
       "$(awk -v a="$mo" -v b="$mt" 'BEGIN { printf "%.2f", a / b }')x; load $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi
if [ "$what" = window ] || [ "$what" = both ]; then
  WORK=$work BIN=$bin xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$runs" window-here
fi
[ "$what" = window ] && exit 0

make_film long 180
make_film short 60

libraries() {  # the objects the dynamic loader maps for COMMAND...
  LD_DEBUG=files "$@" 2>&1 >/dev/null | grep -c 'calling init:' || true
}
echo "libraries loaded: frame $(libraries "$bin/encuadrometro-cli" frame "$work/long.d2v" 100 "$work/o.png")," \
     "autocrop $(libraries "$bin/encuadrometro-cli" autocrop "$work/short.d2v")," \
     "avs2avi --version $(libraries "$bin/avs2avi" --version)"

report() {  # WHAT THEIR_NAME: medians of ours/theirs wall and processor times
  local mo mt co ct
  mo=$(median "${ours[@]}") mt=$(median "${theirs[@]}") co=$(median "${oursCpu[@]}") ct=$(median "${theirsCpu[@]}")
  echo "$1: ours median $mo ms wall / $co ms processor, $2 median $mt ms / $ct ms:" \
       "$(awk -v a="$mo" -v b="$mt" 'BEGIN { printf "%.1f", b / a }')x wall," \
       "$(awk -v a="$co" -v b="$ct" 'BEGIN { printf "%.1f", b / (a > 0 ? a : 1) }')x processor"
}

ours=() theirs=() oursCpu=() theirsCpu=()
for i in $(seq "$runs"); do
  n=$(( (RANDOM * 32768 + RANDOM) % 4490 ))
  timed "$bin/encuadrometro-cli" frame "$work/long.d2v" "$n" "$work/ours.png"; ours+=("$wall") oursCpu+=("$cpu")
  timed ffmpeg -v error -nostdin -y -i "$work/long.vob" -vf "select=eq(n\,$n)" -frames:v 1 "$work/theirs.png"
  theirs+=("$wall") theirsCpu+=("$cpu")
done
report frame "ffmpeg select"

# The seven frames autocrop samples: k * ((frames - 1) div 7), k = 1..7.
step=$(( (60 * 25 - 1) / 7 ))
pick="eq(n\,$step)"
for k in 2 3 4 5 6 7; do pick="$pick+eq(n\,$((k * step)))"; done
ours=() theirs=() oursCpu=() theirsCpu=()
for i in $(seq "$runs"); do
  timed "$bin/encuadrometro-cli" autocrop "$work/short.d2v" > /dev/null; ours+=("$wall") oursCpu+=("$cpu")
  timed ffmpeg -v error -nostdin -i "$work/short.vob" -vf "select=$pick,cropdetect=limit=24:round=2:reset=0" \
    -f null -; theirs+=("$wall") theirsCpu+=("$cpu")
done
report autocrop "ffmpeg cropdetect"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
