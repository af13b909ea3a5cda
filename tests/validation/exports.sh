#!/usr/bin/env bash
# Each plug-in binary given must export its format's entry points and nothing else: a host that
# loads two builds of the plug-in into one process must never bind one's calls to the other's code.
set -euo pipefail
entry='^(GetPluginFactory|ModuleEntry|ModuleExit|lv2_descriptor|lv2ui_descriptor)$'
status=0
for binary in "$@"; do
  if [ ! -f "$binary" ]; then
    echo "missing: $binary"
    status=1
    continue
  fi
  symbols=$(nm -D --defined-only "$binary" | awk '{ print $NF }')
  others=$(grep -Ev "$entry" <<<"$symbols" || true)
  if [ -n "$others" ]; then
    echo "$binary exports $(wc -l <<<"$others") symbols besides its entry points, among them:"
    head -n 20 <<<"$others" | c++filt
    status=1
  fi
  if ! grep -Eq "$entry" <<<"$symbols"; then
    echo "$binary exports no entry point"
    status=1
  fi
done
exit $status
