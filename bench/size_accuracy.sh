#!/usr/bin/env bash
# Two-pass size against the planned size with an empty settings store (only "desired_size", as the
# save window writes it): a grainy film and a film alternating still and very busy scenes, PAL
# sources resized to 640x352, at 0.1 ... 2 bits per pixel. Beside each of our cells, ffmpeg's
# libxvid two-pass at the same average bitrate, run on the same input in the same run.
#   bench/size_accuracy.sh [SECONDS_OF_FILM]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$top/build/bin}
seconds=${1:-8}
frames=$((seconds * 25))
width=640
height=352
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Grain: strong temporal noise over moving test patterns.
ffmpeg -v error -f lavfi -i "testsrc2=size=720x576:rate=25" -frames:v "$frames" \
  -vf "noise=alls=14:allf=t+u" -c:v mpeg2video -q:v 2 -g 12 -f vob grainy.vob
# Still and busy scenes by turns, an eighth of the film each: a frozen picture, then noise over fast motion.
segment=$((frames / 8))
ffmpeg -v error -f lavfi -i "smptehdbars=size=720x576:rate=25" \
  -f lavfi -i "testsrc2=size=720x576:rate=25" -filter_complex \
  "[0]trim=end_frame=1,loop=loop=-1:size=1,trim=end_frame=$segment,setpts=N/25/TB,split=4[s0][s1][s2][s3];
   [1]trim=end_frame=$((segment * 4)),noise=alls=70:allf=t+u,hue=H=2*PI*t,setpts=N/25/TB,split=4[b0][b1][b2][b3];
   [b0]trim=start_frame=0:end_frame=$segment,setpts=PTS-STARTPTS[c0];
   [b1]trim=start_frame=$segment:end_frame=$((segment * 2)),setpts=PTS-STARTPTS[c1];
   [b2]trim=start_frame=$((segment * 2)):end_frame=$((segment * 3)),setpts=PTS-STARTPTS[c2];
   [b3]trim=start_frame=$((segment * 3)):end_frame=$((segment * 4)),setpts=PTS-STARTPTS[c3];
   [s0][c0][s1][c1][s2][c2][s3][c3]concat=n=8:v=1:a=0[v]" \
  -map "[v]" -c:v mpeg2video -q:v 2 -g 12 -f vob bimodal.vob

printf '%-8s %5s %10s %10s %9s %9s  %s\n' film bpp desired_KB file_KB ours% ffmpeg% note
for film in grainy bimodal; do
  "$bin/encuadrometro-d2v" "$film.d2v" "$film.vob" > /dev/null 2>&1
  printf 'Mpeg2Source("%s.d2v")\r\nLanczosResize(%d,%d)\r\n' "$film" "$width" "$height" > "$film.avs"
  count=$("$bin/encuadrometro-cli" probe "$film.avs" 2>/dev/null | sed -n 's/^frames=//p')
  count=${count:-$frames}
  for bpp in 0.1 0.25 0.5 1 2; do
    desired_kb=$(echo "$bpp * $width * $height * $count / 8 / 1024" | bc)
    printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\GNU\\XviD]\r\n"desired_size"=dword:%08x\r\n' \
      "$desired_kb" > registry.reg
    ENCUADROMETRO_REGISTRY=$work/registry.reg ENCUADROMETRO_HOME=$work \
      "$bin/avs2avi" "$film.avs" ours.avi -w -2 -q > ours.log 2> ours.err || { cat ours.err; exit 1; }
    ours=$(stat -c %s ours.avi)
    note=$(grep -o 'asks for [a-z]* bits than quantizer [0-9]*' ours.err || true)
    passes=$(grep -o 'passes=[0-9]*' ours.log | tail -1 | cut -d= -f2)
    [ "${passes:-2}" -gt 2 ] && note="$passes passes${note:+; $note}"
    kbps=$(echo "$desired_kb * 1024 * 8 / ($count / 25) / 1000" | bc)
    ffmpeg -v error -y -i "$film.vob" -vf "scale=$width:$height:flags=lanczos" -c:v libxvid -b:v "${kbps}k" \
      -pass 1 -passlogfile ff -an -f avi /dev/null
    ffmpeg -v error -y -i "$film.vob" -vf "scale=$width:$height:flags=lanczos" -c:v libxvid -b:v "${kbps}k" \
      -pass 2 -passlogfile ff -an ffmpeg.avi
    theirs=$(stat -c %s ffmpeg.avi)
    target=$((desired_kb * 1024))
    printf '%-8s %5s %10d %10d %+9.2f %+9.2f  %s\n' "$film" "$bpp" "$desired_kb" $((ours / 1024)) \
      "$(echo "100 * ($ours - $target) / $target" | bc -l)" \
      "$(echo "100 * ($theirs - $target) / $target" | bc -l)" "$note"
  done
done
