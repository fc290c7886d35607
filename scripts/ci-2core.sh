#!/usr/bin/env bash
# Runs the whole of .ci/run as CI would on a small machine: in a fresh clone
# of this checkout's HEAD (in a temporary folder), pinned to two cores that a
# busy loop on each keeps loaded. Prints the total time; the exit status is
# .ci/run's.
#
#   scripts/ci-2core.sh [--cores A,B] [--keep]
#     --cores A,B   the two cores (default: the machine's last two)
#     --keep        keep the clone (its build folders and logs) afterwards
#
# .ci/run sets CI=true unless CI is set: run it as root on a machine where the
# package check may install and remove packages, or with CI=false to skip it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

all=$(nproc --all)
if [ "$all" -lt 2 ]; then
  echo "ci-2core: this machine has fewer than two cores" >&2
  exit 2
fi
cores="$((all - 2)),$((all - 1))"
keep=false
while [ $# -gt 0 ]; do
  case $1 in
    --cores)
      cores=${2:-}
      shift 2 || { echo "ci-2core: --cores needs A,B" >&2; exit 2; }
      ;;
    --cores=*)
      cores=${1#--cores=}
      shift
      ;;
    --keep)
      keep=true
      shift
      ;;
    -h | --help)
      sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "ci-2core: unknown argument '$1'" >&2
      exit 2
      ;;
  esac
done
if ! [[ $cores =~ ^[0-9]+,[0-9]+$ ]]; then
  echo "ci-2core: --cores wants two core numbers, A,B (got '$cores')" >&2
  exit 2
fi
for core in ${cores//,/ }; do
  if [ "$core" -ge "$all" ]; then
    echo "ci-2core: core $core does not exist (cores 0 to $((all - 1)))" >&2
    exit 2
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-ci-2core.XXXXXX")
load_pids=()
# shellcheck disable=SC2317 # called by the trap
stop() {
  local pid
  for pid in "${load_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${load_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if [ "$keep" = true ]; then
    echo "ci-2core: the clone stays in $work/repo"
  else
    rm -rf "$work"
  fi
}
trap stop EXIT

commit=$(git -C "$root" rev-parse HEAD)
echo "ci-2core: cloning $commit into $work/repo"
git clone --quiet --no-checkout "$root" "$work/repo"
git -C "$work/repo" checkout --quiet --detach "$commit"

# The load: one busy process on each of the two cores, for the whole run.
for core in ${cores//,/ }; do
  taskset -c "$core" yes >/dev/null &
  load_pids+=("$!")
done
echo "ci-2core: .ci/run pinned to cores $cores, with a busy loop on each (CI=${CI:-true})"

started=$SECONDS
status=0
taskset -c "$cores" "$work/repo/.ci/run" || status=$?
elapsed=$((SECONDS - started))
printf 'ci-2core: .ci/run ended with status %d after %d min %02d s\n' "$status" $((elapsed / 60)) $((elapsed % 60))
exit "$status"
