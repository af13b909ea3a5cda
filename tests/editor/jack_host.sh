# Shell functions for running an LV2 plug-in in jalv on a JACK dummy server of its own, under the
# caller's X server. Sourced by jalv_zoom.sh and bench/editor/measure_cpu.sh; both set $work, a
# folder for logs.

# jack_start NAME: a dummy JACK server NAME (48 kHz, 256 frames) for this shell and its children.
jack_start() {
  export JACK_DEFAULT_SERVER=$1 JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
  jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
  jack_pid=$!
  if ! jack_wait -w -t 10 > /dev/null 2>&1; then
    echo "the JACK dummy server did not start:"; cat "$work/jackd.log"; return 1
  fi
}

jack_stop() {
  [ -n "${jack_pid:-}" ] || return 0
  kill "$jack_pid" 2> /dev/null
  wait "$jack_pid" 2> /dev/null
  jack_pid=
}

# jack_ports CLIENT DIRECTION: the audio ports of a JACK client, "input" or "output", one a line.
jack_ports() {
  jack_lsp -p -t "$1:" 2> /dev/null | awk -v want="$2" '
    /^[^ \t]/ { port = $0; wanted = 0; next }
    /properties:/ { wanted = index($0, want ",") > 0; next }
    /audio/ { if (wanted) print port }'
}

# window_of PID: waits up to 20 s for a visible window of process PID and prints its id.
window_of() {
  local id
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --pid "$1" 2> /dev/null | tail -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$1" 2> /dev/null || return 1
    sleep 0.2
  done
  return 1
}

# settings_zoom HOME PERCENT: the plug-in's settings file in HOME, opening its editors at PERCENT.
settings_zoom() {
  mkdir -p "$1/.config/KOBAR"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="zoom" val="%s"/>\n</PROPERTIES>\n' \
    "$2" > "$1/.config/KOBAR/Dazov Rorad.settings"
}
