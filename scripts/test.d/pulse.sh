# shellcheck shell=bash
# Sourced by scripts/test.sh before ctest: a private PulseAudio server with a
# null sink, so the audio tests reach a real sound server without playing
# anything and without touching the desktop's own server or the user's home.

corvane_pulse_dir=$(mktemp -d "${TMPDIR:-/tmp}/corvane-pulse.XXXXXX")
mkdir -p "$corvane_pulse_dir/home" "$corvane_pulse_dir/runtime"
chmod 700 "$corvane_pulse_dir" "$corvane_pulse_dir/runtime"

corvane_pulse_stop() {
  local pidfile="$corvane_pulse_dir/runtime/pulse/pid"
  if [ -s "$pidfile" ]; then
    local pid
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  rm -rf "$corvane_pulse_dir"
}
# Keep an exit trap that an earlier script may have set.
corvane_pulse_prev_exit=$(trap -p EXIT)
corvane_pulse_prev_cmd=
corvane_pulse_prev_args=()
if [ -n "$corvane_pulse_prev_exit" ]; then
  eval "corvane_pulse_prev_args=($corvane_pulse_prev_exit)"
  corvane_pulse_prev_cmd=${corvane_pulse_prev_args[2]}
fi
trap 'corvane_pulse_stop; eval "$corvane_pulse_prev_cmd"' EXIT

# The daemon sees only the private folders: its own home (cookie, state),
# runtime folder (socket, pid file) and no session bus or display.
env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u WAYLAND_DISPLAY -u PULSE_SERVER \
  HOME="$corvane_pulse_dir/home" \
  XDG_CONFIG_HOME="$corvane_pulse_dir/home/.config" \
  XDG_RUNTIME_DIR="$corvane_pulse_dir/runtime" \
  PULSE_RUNTIME_PATH="$corvane_pulse_dir/runtime/pulse" \
  PULSE_STATE_PATH="$corvane_pulse_dir/home/state" \
  pulseaudio -n --daemonize=yes --system=no --use-pid-file=yes \
  --exit-idle-time=-1 --disallow-exit --disallow-module-loading=no \
  --log-target="file:$corvane_pulse_dir/pulse.log" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$corvane_pulse_dir/runtime/pulse/native" \
  -L "module-null-sink sink_name=corvane_null sink_properties=device.description=Corvane_Null_Output" \
  -L module-always-sink

export XDG_RUNTIME_DIR="$corvane_pulse_dir/runtime"
export PULSE_SERVER="unix:$corvane_pulse_dir/runtime/pulse/native"
# Clients need no cookie with anonymous access; keep them from writing one.
export PULSE_COOKIE="$corvane_pulse_dir/home/client-cookie"

corvane_pulse_ready=0
for _ in $(seq 100); do
  if pactl info >/dev/null 2>&1; then
    corvane_pulse_ready=1
    break
  fi
  sleep 0.1
done
if [ "$corvane_pulse_ready" != 1 ]; then
  echo "pulse.sh: the private PulseAudio server did not start" >&2
  cat "$corvane_pulse_dir/pulse.log" >&2 || true
  exit 1
fi
pactl set-default-sink corvane_null
echo "pulse.sh: private PulseAudio server at $PULSE_SERVER"
