#!/usr/bin/env bash
# Starts the Standalone application under a virtual X server, waits for its window, then asks
# it to quit (SIGINT, which the application treats as a quit request) and expects a clean exit.
# Usage: standalone_smoke.sh PATH-TO-STANDALONE   (run inside xvfb-run)
set -u
app=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home   # keep the application's settings file out of the user's folder

"$app" > "$home/log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"KOBAR Dazov Rorad"'; then
    found=1
    break
  fi
  kill -0 $pid 2>/dev/null || { echo "the application exited before showing a window:"; cat "$home/log"; exit 1; }
  sleep 0.2
done
if [ "${found:-0}" != 1 ]; then
  echo "no window titled \"KOBAR Dazov Rorad\" appeared within 20 s"; kill -9 $pid; exit 1
fi
echo "window found"

kill -INT $pid
for _ in $(seq 1 50); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.2
done
if kill -0 $pid 2>/dev/null; then
  echo "the application did not quit within 10 s"; kill -9 $pid; exit 1
fi
wait $pid
status=$?
[ $status -eq 0 ] || { echo "the application exited with status $status:"; cat "$home/log"; exit 1; }
echo "closed cleanly"
