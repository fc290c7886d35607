#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test in stages. The tests
# get private sound servers with a null sink, so nothing plays on the
# speakers. Each stage is a script of scripts/test.d run in a process of its
# own under a time bound; a failing stage does not stop the ones after it, a
# table of every stage's result ends the run, and the exit status is nonzero
# when any stage failed.
#
#   ./scripts/test.sh               every stage, in the order below
#   ./scripts/test.sh main fuzz     only the named stages (build comes first anyway)
#
# CORVANE_TEST_JOBS sets ctest's parallel jobs (default: the usable cores).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CORVANE_BUILD_DIR:-$root/build}
export root build

# The order of the stages, with each one's time bound in minutes: it ends a
# stage that hangs, with room for a loaded 2-core machine (the whole run's
# time is what scripts/ci-2core.sh measures). The main suite comes first so
# that its result is known soonest; the package check uses the main build's
# tree; the sanitizer stages build trees of their own.
stages=(
  "build 60 build.sh"       # install-deps.sh and build.sh: the main tree
  "main 30 main.sh"         # the whole ctest suite against a private PulseAudio
  "pipewire 20 pipewire.sh" # the sound tests (label "sound") against a private PipeWire
  "packages 15 packages.sh" # Debian packages built, checked, installed, removed (CI only)
  "asan 90 asan.sh"         # whole suite under AddressSanitizer and UndefinedBehaviorSanitizer
  "tsan 20 tsan.sh"         # engine stress test under ThreadSanitizer
  "fuzz 15 fuzz-replay.sh"  # every input of fuzz/corpus once through its fuzz target
)

wanted=("$@")
for name in "${wanted[@]}"; do
  found=false
  for stage in "${stages[@]}"; do
    [ "${stage%% *}" = "$name" ] && found=true
  done
  if [ "$found" != true ]; then
    echo "test: unknown stage '$name'" >&2
    exit 2
  fi
done

results=()
failed=0
run_stage() {
  local name=$1 minutes=$2 started status outcome
  shift 2
  echo "== stage $name (bound $minutes min)"
  started=$SECONDS
  # timeout signals the stage's whole process group; the stage's exit traps
  # stop the sound servers it started.
  timeout --kill-after=60 "${minutes}m" "$@"
  status=$?
  case $status in
    0) outcome=passed ;;
    77) outcome=skipped ;;
    124 | 137) outcome="failed (over $minutes min)" ;;
    *) outcome="failed (status $status)" ;;
  esac
  case $outcome in failed*) failed=1 ;; esac
  results+=("$(printf '%-10s %-24s %6d' "$name" "$outcome" $((SECONDS - started)))")
  echo "== stage $name: $outcome in $((SECONDS - started)) s"
}

total_start=$SECONDS
for stage in "${stages[@]}"; do
  read -r name minutes script <<<"$stage"
  if [ "$name" != build ] && [ ${#wanted[@]} -gt 0 ] && ! printf '%s\n' "${wanted[@]}" | grep -qxF "$name"; then
    continue
  fi
  run_stage "$name" "$minutes" bash "$root/scripts/test.d/$script"
done

echo
echo "== results"
printf '%-10s %-24s %6s\n' stage result seconds
printf '%s\n' "${results[@]}"
printf '%-10s %-24s %6d\n' total "$([ "$failed" = 0 ] && echo passed || echo failed)" $((SECONDS - total_start))
exit "$failed"
