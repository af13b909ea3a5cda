#!/usr/bin/env bash
# Measures the plug-in beside the peer chain: installs Debian's lsp-plugins-lv2 if it is missing
# (nothing else needs it, so scripts/setup.sh leaves it out), builds peer_bench and runs it.
# Arguments go to the program, e.g. --benchmark_repetitions=11 or --benchmark_filter=/32$.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! dpkg-query -W -f='${Status}' lsp-plugins-lv2 2>/dev/null | grep -q "install ok installed"; then
  echo "peers: installing lsp-plugins-lv2"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends lsp-plugins-lv2
fi

BUILD_TARGETS=peer_bench scripts/setup.sh
exec "${BUILD_DIR:-build}/bench/peers/peer_bench" "$@"
