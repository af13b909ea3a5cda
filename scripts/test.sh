#!/usr/bin/env bash
# Sets up and builds everything, then runs the whole test suite through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
scripts/setup.sh
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)"
