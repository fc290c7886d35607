# shellcheck shell=bash
# Sourced by the scripts that build: build_jobs prints how many compile jobs
# to run. One more than the usable cores: on a small machine where other
# processes hold the cores, the scheduler can leave a core idle while two
# jobs share the other, and a spare job keeps both cores busy.
build_jobs() {
  echo $(($(nproc) + 1))
}
