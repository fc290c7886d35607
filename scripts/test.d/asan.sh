#!/usr/bin/env bash
# Stage "asan" of scripts/test.sh: the whole suite built in its own folder and
# run under AddressSanitizer (with leak checks) and
# UndefinedBehaviorSanitizer, against a private PulseAudio server; any report
# fails. The level pages' lifetime test runs here only, not under
# ThreadSanitizer (tsan.sh).
set -euo pipefail
: "${root:?set by scripts/test.sh}"
# shellcheck source=scripts/lib/build-jobs.sh
source "$root/scripts/lib/build-jobs.sh"
asan_build="$root/build-asan"
echo "== whole suite under address and undefined-behaviour sanitizers ($asan_build)"
cmake -S "$root" -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_SANITIZE=address,undefined >/dev/null
cmake --build "$asan_build" --parallel "$(build_jobs)"
# shellcheck source=scripts/test.d/pulse.sh
source "$root/scripts/test.d/pulse.sh"
# Leaks inside system libraries that are not ours are suppressed, each with
# its reason in the file.
ASAN_OPTIONS="halt_on_error=1:detect_leaks=1" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
LSAN_OPTIONS="suppressions=$root/scripts/test.d/lsan.supp:print_suppressions=0" \
  ctest --test-dir "$asan_build" --no-tests=error --output-on-failure --timeout 900 -j "${CORVANE_TEST_JOBS:-$(nproc)}"
