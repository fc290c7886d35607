# shellcheck shell=bash
# shellcheck disable=SC2154 # root comes from scripts/test.sh, which sources this
# Sourced by scripts/test.sh before ctest: the engine's no-deadlock stress
# test and the level pages' lifetime test (a page never goes while its worker
# runs) built and run under AddressSanitizer (with leak checks) and under
# ThreadSanitizer, each in a build folder of its own. Any report fails.
# Runs in a subshell so that nothing of it stays in the caller's shell. No
# suppressions: messages cross threads only through the message layer's own
# locks, which ThreadSanitizer follows although Qt is not instrumented.
(
  set -euo pipefail
  for corvane_sanitizer in address thread; do
    corvane_sanitizer_build="$root/build-${corvane_sanitizer:0:1}san"
    echo "== engine stress test under ${corvane_sanitizer} sanitizer ($corvane_sanitizer_build)"
    cmake -S "$root" -B "$corvane_sanitizer_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCORVANE_SANITIZE="$corvane_sanitizer" >/dev/null
    cmake --build "$corvane_sanitizer_build" --parallel "$(nproc)" --target engine_stress_test pages_lifetime_test MultiDnR
    # ThreadSanitizer cannot map its shadow memory on kernels with wide
    # address randomisation; without randomisation it always can.
    corvane_sanitizer_runner=()
    if [ "$corvane_sanitizer" = thread ] && setarch "$(uname -m)" -R true 2>/dev/null; then
      corvane_sanitizer_runner=(setarch "$(uname -m)" -R)
    fi
    CORVANE_BIN_DIR="$corvane_sanitizer_build/bin" \
    ASAN_OPTIONS="halt_on_error=1:detect_leaks=1" \
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
      "${corvane_sanitizer_runner[@]}" timeout 600 "$corvane_sanitizer_build/bin/engine_stress_test"
    echo "== page lifetime test under ${corvane_sanitizer} sanitizer"
    # The pages draw through Qt, which hands image work to its own thread
    # pool inside the uninstrumented library: only our code is checked there.
    # Fontconfig keeps a cache for the life of the process.
    printf 'leak:libfontconfig.so\n' >"$corvane_sanitizer_build/lsan-pages.supp"
    CORVANE_BIN_DIR="$corvane_sanitizer_build/bin" QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS="halt_on_error=1:detect_leaks=1" \
    LSAN_OPTIONS="suppressions=$corvane_sanitizer_build/lsan-pages.supp" \
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1" \
      "${corvane_sanitizer_runner[@]}" timeout 600 "$corvane_sanitizer_build/bin/pages_lifetime_test"
  done
)
