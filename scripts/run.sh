#!/usr/bin/env bash
# Installs what is missing, builds, and starts the wizard against the
# substitute engine in a sandbox: CORVANE_ROOT=<repo>/sandbox relocates every
# standard folder, so nothing outside the sandbox is read or written.
#
#   ./scripts/run.sh              USB mode: the device initialises and becomes ready
#   ./scripts/run.sh --network    network mode (or CORVANE_NETWORK=1): choose the capture interface
#
# Needs a desktop session; without one (DISPLAY and WAYLAND_DISPLAY unset) it
# runs on a virtual X server (Xvfb). Ctrl+C ends the wizard as Cancel does.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/lib/build-jobs.sh
source "$root/scripts/lib/build-jobs.sh"
build=${CORVANE_BUILD_DIR:-$root/build}

network=${CORVANE_NETWORK:-0}
for arg in "$@"; do
  case "$arg" in
    --network) network=1 ;;
    --usb) network=0 ;;
    -h | --help)
      sed -n '2,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "run: unknown argument '$arg' (use --network or --usb)" >&2
      exit 2
      ;;
  esac
done
case "$network" in 1 | true | yes) ether_mode=true ;; *) ether_mode=false ;; esac

"$root/scripts/install-deps.sh"
# Only what runs: the wizard, the substitute engine, the stand-in recorder and
# the manual. ./scripts/test.sh builds the rest.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(build_jobs)" --target CorvaneSetupWizard MultiDnR corvane_recorder_standin CorvaneManual

sandbox="$root/sandbox"
export CORVANE_ROOT="$sandbox"
config="$sandbox/var/lib/Brennisk/Configuration"
product_config="$sandbox/var/lib/Brennisk/Dorna Recorder/Configuration"
key_folder="$sandbox/etc/Brennisk"
mkdir -p "$config" "$product_config" "$key_folder" "$sandbox/home"

# shellcheck source=scripts/lib/settings-file.sh
source "$root/scripts/lib/settings-file.sh"

# The demo field key of the cloud passwords: 16 printable characters, owner only.
if [ ! -s "$key_folder/field.key" ]; then
  key=$(head -c 1024 /dev/urandom | LC_ALL=C tr -dc 'A-Za-z0-9')
  (umask 077 && printf '%s\n' "${key:0:16}" >"$key_folder/field.key")
fi
chmod 600 "$key_folder/field.key"

# How the device is attached; the interface the welcome page chose last time stays.
ether_card=0
if [ -f "$config/voip-conf.xml" ]; then
  ether_card=$(sed -n 's:.*<EtherCard>\([0-9]*\)</EtherCard>.*:\1:p' "$config/voip-conf.xml" | head -n 1)
  ether_card=${ether_card:-0}
fi
settings_file "$config/voip-conf.xml" EtherMode "$ether_mode" EtherCard "$ether_card"

# The wizard's own files, so that logging is on and Finish has a global.xml to save.
[ -f "$config/config.xml" ] || settings_file "$config/config.xml" EnableLogging 1
[ -f "$product_config/global.xml" ] || settings_file "$product_config/global.xml" TelephoneLine 0 GlobalSettings 0

# The stand-in recorder that the wizard starts again at exit ends itself after a while.
export CORVANE_RECORDER_LOG="$sandbox/recorder.log"
export CORVANE_RECORDER_EXIT_AFTER_MS=${CORVANE_RECORDER_EXIT_AFTER_MS:-10000}

# Qt wants a private runtime folder; a login session has one.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$sandbox/runtime"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
fi

program="$build/bin/CorvaneSetupWizard"
mode="USB mode"
[ "$ether_mode" = true ] && mode="network mode"
echo "run: starting the wizard in $mode, sandbox $sandbox"
echo "run: its log is in \"$sandbox/var/lib/Corvane Setup Wizard/Log\", the device configuration in $config"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if ! command -v Xvfb >/dev/null; then
    echo "run: no desktop session (DISPLAY and WAYLAND_DISPLAY are unset) and Xvfb is missing" >&2
    exit 1
  fi
  echo "run: no desktop session (DISPLAY and WAYLAND_DISPLAY are unset): running on a virtual X server (Xvfb), so nothing is shown; Ctrl+C ends it"
  # The X server runs in a session of its own, so Ctrl+C reaches only the
  # wizard, which then shuts down as Cancel does while its display still exists.
  display_file=$(mktemp)
  # -noreset: the server would reset when its last client leaves (the probe
  # below, or another program on the machine that tried this display), and a
  # client that connects during the reset is refused.
  setsid Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$display_file" ]; then
    echo "run: Xvfb did not start" >&2
    exit 1
  fi
  DISPLAY=":$(head -n 1 "$display_file")"
  export DISPLAY
  # The server is used once it answers a client, not once it has told its number.
  answered=false
  for _ in $(seq 100); do
    if xwininfo -root >/dev/null 2>&1; then
      answered=true
      break
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ "$answered" != true ]; then
    echo "run: Xvfb on $DISPLAY does not answer" >&2
    exit 1
  fi
  recorder_log_start=$(stat -c %s "$CORVANE_RECORDER_LOG" 2>/dev/null || echo 0)
  trap '' INT
  status=0
  (trap - INT; exec "$program") || status=$?
  # The wizard starts the stand-in recorder again as it ends. It would stay on
  # a desktop; here it ends before the virtual X server goes, so that it does
  # not die for want of a display.
  recorder_pid=
  for _ in $(seq 100); do
    # On a first run the log does not exist until the recorder writes it.
    [ -f "$CORVANE_RECORDER_LOG" ] || {
      sleep 0.1
      continue
    }
    recorder_pid=$(tail -c +$((recorder_log_start + 1)) "$CORVANE_RECORDER_LOG" |
      sed -n 's/.*start pid=\([0-9]*\) .*/\1/p' | tail -n 1)
    [ -n "$recorder_pid" ] && break
    sleep 0.1
  done
  recorder_note="it started no recorder"
  if [ -n "$recorder_pid" ] &&
    [ "$(readlink "/proc/$recorder_pid/exe" 2>/dev/null)" = "$(readlink -f "$build/bin/DornaRecorder.exe")" ]; then
    kill "$recorder_pid" 2>/dev/null || true
    for _ in $(seq 50); do
      readlink "/proc/$recorder_pid/exe" >/dev/null 2>&1 || break # gone, or a zombie
      sleep 0.1
    done
    recorder_note="it started the stand-in recorder again (pid $recorder_pid), ended now with the virtual X server"
  elif [ -n "$recorder_pid" ]; then
    recorder_note="it started the stand-in recorder again (pid $recorder_pid), which has ended"
  fi
  echo "run: the wizard has ended (status $status); $recorder_note"
  echo "run: files in the sandbox $sandbox:"
  echo "run:   wizard log           \"$sandbox/var/lib/Corvane Setup Wizard/Log/DornaRecorder.txt.txt\""
  echo "run:   device configuration $config (voip-conf.xml, voip-sip.xml, cloud.xml)"
  echo "run:   global.xml           \"$product_config\""
  echo "run:   stand-in recorder    $CORVANE_RECORDER_LOG"
  echo "run: to look at the pages: ./scripts/screenshots.sh renders all ten into docs/screenshots/,"
  echo "run: or start ./scripts/run.sh in a desktop session"
  exit "$status"
fi
# A Wayland-only session (no X11 display) gets Qt's Wayland platform from the
# program itself; qt6-wayland is among the packages installed above.
[ -z "${DISPLAY:-}" ] && echo "run: Wayland session without an X11 display: the wizard uses Qt's Wayland platform"
exec "$program"
