#!/usr/bin/env bash
# What the open editor costs a real LV2 host: the CPU time of the host process with the editor
# open (jalv.gtk3 showing the plug-in's own editor) minus closed (console jalv), each on a JACK
# dummy server (48 kHz, 256 frames) under a virtual X server, with a voice looped into the
# plug-in (sndfile-jackplay) and in silence. Our plug-in at 100 % and 200 % and, in the same run,
# the LSP stereo compressor with its own editor. Each figure is the share of one core over SPAN
# seconds (default 30) after SETTLE seconds (default 8), read from /proc/PID/stat.
# Run on request, never in CI (it takes about 12 x (SETTLE + SPAN) seconds):
#   bench/editor/measure_cpu.sh            builds the LV2 bundle first
#   SPAN=10 bench/editor/measure_cpu.sh    a quicker, noisier look
# Installs jalv, jackd2, sndfile-tools and lsp-plugins-lv2 if they are missing.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 3000x2000x24" "$0" "$@"
fi

missing=()
for p in jalv jackd2 sndfile-tools lsp-plugins-lv2 espeak-ng sox; do
  dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "measure: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

BUILD_DIR=${BUILD_DIR:-build}
if [ -z "${SKIP_BUILD:-}" ]; then
  BUILD_TARGETS=KobarRorad_LV2 scripts/setup.sh > /dev/null
fi
lv2=$PWD/$BUILD_DIR/KobarRorad_artefacts/Release/LV2
ours=https://kobar.audio/plugins/dazov-rorad
peer=http://lsp-plug.in/plugins/lv2/compressor_stereo
SETTLE=${SETTLE:-8} SPAN=${SPAN:-30}
tick=$(getconf CLK_TCK)

work=$(mktemp -d)
. tests/editor/jack_host.sh
player=
cleanup() {
  [ -n "$player" ] && kill "$player" 2> /dev/null
  jack_stop
  rm -rf "$work"
}
trap cleanup EXIT

# A voice, spoken in phrases with pauses, at the server's rate in stereo.
espeak-ng -s 150 -w "$work/spoken.wav" \
  "Every morning I sing the same song. The sun comes up over the hill, and the birds sing along with me. \
   Sometimes I hold a long note, and sometimes I whisper the words very softly." 2> /dev/null
sox "$work/spoken.wav" -r 48000 -c 2 "$work/voice.wav" pad 0 0.8 norm -3
# The console host reads commands from its input: a pipe kept open and never written.
mkfifo "$work/console"
exec 3<> "$work/console"
jack_start "rorad-cpu-$$"
sndfile-jackplay -l 0 "$work/voice.wav" > "$work/player.log" 2>&1 &
player=$!
sleep 1
player_ports=$(jack_ports jackplay output) # sndfile-jackplay's client
[ -n "$player_ports" ] || { echo "the voice player has no output ports:"; cat "$work/player.log"; exit 1; }

# measure URI ZOOM OPEN AUDIO: the host's share of one core, in percent with one decimal.
measure() {
  local uri=$1 zoom=$2 open=$3 audio=$4 host t0 t1
  export HOME=$work/home-$zoom
  settings_zoom "$HOME" "$zoom"
  if [ "$open" = open ]; then
    LV2_PATH=$lv2:/usr/lib/lv2 jalv.gtk3 --jack-name measured -x "$uri" > "$work/host.log" 2>&1 &
  else
    LV2_PATH=$lv2:/usr/lib/lv2 jalv -n measured -x "$uri" <&3 > "$work/host.log" 2>&1 &
  fi
  host=$!
  for _ in $(seq 1 50); do
    [ -n "$(jack_ports measured input)" ] && break
    sleep 0.2
  done
  local ins outs
  ins=($(jack_ports measured input)) outs=($(jack_ports measured output))
  [ ${#ins[@]} -gt 0 ] || { echo "the host did not start:" >&2; cat "$work/host.log" >&2; kill "$host"; return 1; }
  local i=0
  if [ "$audio" = voice ]; then
    for port in $player_ports; do
      jack_connect "$port" "${ins[$((i % ${#ins[@]}))]}" || { echo "cannot connect $port" >&2; return 1; }
      i=$((i + 1))
    done
  fi
  i=0
  for port in "${outs[@]}"; do
    jack_connect "$port" "system:playback_$((i % 2 + 1))" || true
    i=$((i + 1))
  done
  sleep "$SETTLE"
  t0=$(awk '{print $14 + $15}' "/proc/$host/stat")
  sleep "$SPAN"
  t1=$(awk '{print $14 + $15}' "/proc/$host/stat")
  kill "$host" 2> /dev/null
  wait "$host" 2> /dev/null || true
  awk -v d=$((t1 - t0)) -v tick="$tick" -v span="$SPAN" 'BEGIN { printf "%.1f", 100 * d / tick / span }'
}

declare -A share
for audio in voice silence; do
  for column in ours100 ours200 peer; do
    case $column in
      ours100) uri=$ours zoom=100 ;;
      ours200) uri=$ours zoom=200 ;;
      peer) uri=$peer zoom=100 ;;
    esac
    for open in closed open; do
      share[$audio.$column.$open]=$(measure "$uri" "$zoom" "$open" "$audio")
      echo "measure: $audio $column editor $open: ${share[$audio.$column.$open]} % of a core" >&2
    done
  done
done

cpu=$(awk -F': *' '/^model name/ { name = $2 } /^cpu family/ { family = $2 } /^model\t/ { model = $2 }
  END { printf "%s family %s model %s", name, family, model }' /proc/cpuinfo)
echo
echo "Editor open minus closed, share of one core (${SPAN} s after ${SETTLE} s; $cpu, $(nproc) CPUs)"
echo
echo "| | ours 100 % | ours 200 % | LSP compressor |"
echo "|---|---|---|---|"
for audio in voice silence; do
  row="| $([ $audio = voice ] && echo "voice playing" || echo silence) |"
  for column in ours100 ours200 peer; do
    row+=" $(awk -v o="${share[$audio.$column.open]}" -v c="${share[$audio.$column.closed]}" \
      'BEGIN { printf "%.1f %% (%.1f - %.1f)", o - c, o, c }') |"
  done
  echo "$row"
done
