#!/usr/bin/env bash
# The LV2 editor in a real LV2 UI host: jalv.gtk3 on a JACK dummy server, under the caller's X
# server. The editor opens at 200 % (the settings file of a fresh home), is zoomed down to 100 %
# through the plate's zoom menu (right click, then the keyboard), and each time the window's
# pixels must show the zoom's layout in the top left and plate only beyond it.
# Usage: jalv_zoom.sh LV2-BUNDLE-DIR PLUGIN-URI   (inside xvfb-run with a screen of 3000 x 2000)
# SHOTS=DIR keeps the screenshots there as PNG files.
# Exit status 77 (a skip for ctest) when a tool it needs is not installed.
set -u
for tool in jalv.gtk3 jackd jack_wait jack_lsp xdotool xwd python3; do
  command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
bundle=$1 uri=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
. "$here/jack_host.sh"

host_pid=
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2> /dev/null && wait "$host_pid" 2> /dev/null
  jack_stop
  rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home
settings_zoom "$HOME" 200
jack_start "rorad-ui-$$" || exit 1

# Only this bundle on the host's search path.
mkdir "$work/lv2"
ln -s "$bundle" "$work/lv2/"
LV2_PATH=$work/lv2 jalv.gtk3 --no-menu "$uri" > "$work/jalv.log" 2>&1 &
host_pid=$!
if ! win=$(window_of "$host_pid"); then
  echo "jalv.gtk3 showed no window:"; cat "$work/jalv.log"; exit 1
fi
sleep 3

# check ZOOM: the window's pixels against the layout at ZOOM (kept in $SHOTS, if set, as PNG).
check() {
  xwd -id "$win" -silent > "$work/shot.xwd" || { echo "no screenshot"; return 1; }
  python3 "$here/editor_pixels.py" "$work/shot.xwd" "$1" ${SHOTS:+"$SHOTS/jalv-$1.png"}
}

echo "== opened at 200 %"
check 200 || { cat "$work/jalv.log"; exit 1; }

echo "== zoom menu: 100 %"
# The plate's left margin, clear of every control: (20, 330) at 100 %.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove --sync $((X + 40)) $((Y + 660)) click 3
sleep 1
# The menu ends with the zoom steps, 75 % ... 200 %: from the bottom, 100 % is the fifth.
xdotool key Up Up Up Up Up Return
sleep 3
grep -q 'val="100"' "$HOME/.config/KOBAR/Dazov Rorad.settings" || { echo "FAIL: 100 % was not chosen"; exit 1; }
check 100 || { cat "$work/jalv.log"; exit 1; }
echo "the layout follows the zoom in jalv.gtk3"
