#!/usr/bin/env bash
# Sets up and builds what the tests need, then runs the whole test suite through ctest: first the
# release build (the real-DAW tests labelled "daw" after the others, one at a time; KOBAR_DAW=0
# leaves them out), then the same suite less the real-DAW tests built with AddressSanitizer
# and UndefinedBehaviorSanitizer (instrumented bundles cannot load into Ardour in any case), then
# the tests labelled "threaded" built with ThreadSanitizer (each sanitizer build has its own
# folder with its own instrumented build of the JUCE modules).
# KOBAR_SANITIZERS=0 skips both sanitizer passes; KOBAR_TSAN=0 skips only the ThreadSanitizer one.
# Each pass builds only what its tests run (the kobar_tests target; no benchmarks, no tool that no
# test starts); scripts/install.sh builds everything.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
jobs=$(nproc)
supp="$PWD/tests/sanitizers"

BUILD_TARGETS=kobar_tests scripts/setup.sh
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$jobs" -LE daw
# The real-DAW tests start Ardour; one case at a time keeps each run's timing a user's.
if [ "${KOBAR_DAW:-1}" != 0 ]; then
  echo "== Real-DAW tests (Ardour, headless)"
  ctest --test-dir "$BUILD_DIR" --output-on-failure -L daw
fi

if [ "${KOBAR_SANITIZERS:-1}" != 0 ]; then
  echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
  BUILD_DIR="$BUILD_DIR-asan" BUILD_TYPE=Release BUILD_TARGETS=kobar_tests scripts/setup.sh -DKOBAR_SANITIZE=address,undefined -DKOBAR_BENCHMARKS=OFF
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0" \
  LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp" \
    ctest --test-dir "$BUILD_DIR-asan" --output-on-failure --parallel "$jobs" --timeout 900 -LE daw
fi

if [ "${KOBAR_SANITIZERS:-1}" != 0 ] && [ "${KOBAR_TSAN:-1}" != 0 ]; then
  echo "== ThreadSanitizer (tests that run several threads)"
  BUILD_DIR="$BUILD_DIR-tsan" BUILD_TYPE=Release BUILD_TARGETS="validation_tests editor_tests" \
    scripts/setup.sh -DKOBAR_SANITIZE=thread -DKOBAR_BENCHMARKS=OFF
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp" \
    ctest --test-dir "$BUILD_DIR-tsan" --output-on-failure --parallel "$jobs" --timeout 900 -L threaded
fi
