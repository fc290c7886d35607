# shellcheck shell=bash
# Sourced by scripts/test.sh before ctest, after pulse.sh (the sound tests
# need its server). Each build has a folder of its own; any report fails.
#  1. The whole suite built and run under AddressSanitizer (with leak checks)
#     and UndefinedBehaviorSanitizer.
#  2. The engine's no-deadlock stress test under ThreadSanitizer. No
#     suppressions: messages cross threads only through the message layer's
#     own locks, which ThreadSanitizer follows although Qt is not instrumented.
#     The level pages' lifetime test runs in step 1 only: ThreadSanitizer
#     loses track of the locks inside Qt and the sound server's client
#     library, which are not instrumented, and reports races that are none.
#  3. Every input in fuzz/corpus run once through its fuzz target.
# Runs in a subshell so that nothing of it stays in the caller's shell.
(
  set -euo pipefail
  : "${root:?set by scripts/test.sh}"
  corvane_asan_build="$root/build-asan"
  echo "== whole suite under address and undefined-behaviour sanitizers ($corvane_asan_build)"
  cmake -S "$root" -B "$corvane_asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCORVANE_SANITIZE=address,undefined >/dev/null
  cmake --build "$corvane_asan_build" --parallel "$(nproc)"
  # Leaks inside system libraries that are not ours are suppressed, each
  # with its reason in the file.
  ASAN_OPTIONS="halt_on_error=1:detect_leaks=1" \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  LSAN_OPTIONS="suppressions=$root/scripts/test.d/lsan.supp:print_suppressions=0" \
    ctest --test-dir "$corvane_asan_build" --output-on-failure --timeout 900 -j "$(nproc)"

  corvane_tsan_build="$root/build-tsan"
  echo "== engine stress test under thread sanitizer ($corvane_tsan_build)"
  cmake -S "$root" -B "$corvane_tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCORVANE_SANITIZE=thread >/dev/null
  cmake --build "$corvane_tsan_build" --parallel "$(nproc)" --target engine_stress_test MultiDnR
  # ThreadSanitizer cannot map its shadow memory on kernels with wide
  # address randomisation; without randomisation it always can.
  corvane_tsan_runner=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    corvane_tsan_runner=(setarch "$(uname -m)" -R)
  fi
  CORVANE_BIN_DIR="$corvane_tsan_build/bin" \
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    "${corvane_tsan_runner[@]}" timeout 600 "$corvane_tsan_build/bin/engine_stress_test"

  echo "== fuzz corpus replayed"
  "$root/scripts/fuzz.sh" --replay
)
