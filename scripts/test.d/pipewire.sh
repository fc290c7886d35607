#!/usr/bin/env bash
# Stage "pipewire" of scripts/test.sh: the sound tests (label "sound", set by
# corvane_add_test's SOUND) once more, against a private PipeWire with its
# PulseAudio service and a null sink (Debian's desktop default, with a sound
# server buffer of about 100 ms where PulseAudio gives seconds). Everything it
# starts is stopped by its process id.
set -euo pipefail
: "${build:?set by scripts/test.sh}"
corvane_pw_dir=$(mktemp -d "${TMPDIR:-/tmp}/corvane-pipewire.XXXXXX")
mkdir -p "$corvane_pw_dir/home" "$corvane_pw_dir/runtime"
chmod 700 "$corvane_pw_dir" "$corvane_pw_dir/runtime"
corvane_pw_pids=()
# shellcheck disable=SC2317 # called by the trap
corvane_pw_stop() {
  local pid
  for pid in "${corvane_pw_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${corvane_pw_pids[@]}"; do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  done
  rm -rf "$corvane_pw_dir"
}
trap corvane_pw_stop EXIT

# Only the private folders, no display and no desktop bus: WirePlumber gets
# a session bus of its own.
unset DISPLAY WAYLAND_DISPLAY PULSE_SERVER PULSE_COOKIE DBUS_SESSION_BUS_ADDRESS
export HOME="$corvane_pw_dir/home" XDG_CONFIG_HOME="$corvane_pw_dir/home/.config" \
  XDG_STATE_HOME="$corvane_pw_dir/home/.state" XDG_RUNTIME_DIR="$corvane_pw_dir/runtime"
dbus-daemon --session --fork --nopidfile --address="unix:path=$corvane_pw_dir/runtime/bus" \
  --print-address=3 --print-pid=4 3>"$corvane_pw_dir/bus.address" 4>"$corvane_pw_dir/bus.pid"
corvane_pw_pids+=("$(cat "$corvane_pw_dir/bus.pid")")
DBUS_SESSION_BUS_ADDRESS=$(cat "$corvane_pw_dir/bus.address")
export DBUS_SESSION_BUS_ADDRESS

pipewire >"$corvane_pw_dir/pipewire.log" 2>&1 &
corvane_pw_pids+=("$!")
for _ in $(seq 100); do
  [ -S "$corvane_pw_dir/runtime/pipewire-0" ] && break
  sleep 0.1
done
wireplumber >"$corvane_pw_dir/wireplumber.log" 2>&1 &
corvane_pw_pids+=("$!")
pipewire-pulse >"$corvane_pw_dir/pipewire-pulse.log" 2>&1 &
corvane_pw_pids+=("$!")

export PULSE_SERVER="unix:$corvane_pw_dir/runtime/pulse/native"
corvane_pw_ready=0
for _ in $(seq 100); do
  if pactl info >/dev/null 2>&1; then
    corvane_pw_ready=1
    break
  fi
  sleep 0.1
done
if [ "$corvane_pw_ready" != 1 ]; then
  echo "pipewire.sh: the private PipeWire server did not start" >&2
  cat "$corvane_pw_dir"/*.log >&2 || true
  exit 1
fi
pactl load-module module-null-sink sink_name=corvane_null \
  sink_properties=device.description=Corvane_Null_Output >/dev/null
# The session manager makes the new sink the default once it has seen it.
for _ in $(seq 50); do
  pactl set-default-sink corvane_null 2>/dev/null || true
  [ "$(pactl get-default-sink 2>/dev/null)" = corvane_null ] && break
  sleep 0.1
done
echo "== audio tests against PipeWire ($(pactl info | sed -n 's/^Server Name: //p'))"
# One at a time: they share the null sink (their resource lock says so too).
# Arguments go to ctest (e.g. --repeat until-fail:20).
ctest --test-dir "$build" -L sound --no-tests=error --output-on-failure --timeout 600 "$@"
