#!/usr/bin/env bash
# Stage "packages" of scripts/test.sh (it needs the main build): builds the Debian packages, checks
# them with lintian, desktop-file-validate and appstreamcli, installs them,
# starts the installed wizard offscreen in a temporary relocation root, ends it
# the way Cancel does, checks that it started the recorder again, puts the
# network engine package in the substitute engine's place (the capture
# helper's owner, mode and capabilities), and removes the packages. It changes the system, so it runs only as root and only in CI
# (CI=true) or when asked (CORVANE_PACKAGE_TEST=1), and never over packages
# that were installed before. A skipped check exits with 77.
(
  set -euo pipefail
  : "${build:?set by scripts/test.sh}"
  if [ "$(id -u)" -ne 0 ] || { [ "${CI:-}" != true ] && [ "${CORVANE_PACKAGE_TEST:-0}" != 1 ]; }; then
    echo "packages.sh: skipped (needs root and CI=true or CORVANE_PACKAGE_TEST=1)"
    exit 77
  fi
  if dpkg-query -W -f='${Status}' corvane-setup-wizard 2>/dev/null | grep -q 'ok installed'; then
    echo "packages.sh: skipped: corvane-setup-wizard is installed on this machine" >&2
    exit 77
  fi
  fail() {
    echo "packages.sh: FAILED: $*" >&2
    exit 1
  }
  private=/usr/lib/corvane-setup-wizard
  out="$build/packages"
  work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-packages.XXXXXX")
  had_group=false
  getent group corvane >/dev/null && had_group=true
  had_key=false
  [ -e /etc/Brennisk/field.key ] && had_key=true
  wizard_pid=
  # shellcheck disable=SC2317 # called by the trap
  cleanup() {
    if [ -n "$wizard_pid" ]; then kill -KILL "$wizard_pid" 2>/dev/null || true; fi
    if [ -s "$work/recorder.log" ]; then
      sed -n 's/^start pid=\([0-9]*\).*/\1/p' "$work/recorder.log" | while read -r pid; do
        kill -KILL "$pid" 2>/dev/null || true
      done
    fi
    rm -f "$private/DornaRecorder.exe"
    apt-get purge -y -qq corvane-setup-wizard corvane-engine-sim corvane-engine-net >/dev/null 2>&1 || true
    [ "$had_key" = true ] || rm -f /etc/Brennisk/field.key
    [ "$had_key" = true ] || rmdir /etc/Brennisk 2>/dev/null || true
    [ "$had_group" = true ] || ! getent group corvane >/dev/null || delgroup --quiet --system corvane || true
    rm -rf "$work"
  }
  trap cleanup EXIT

  echo "== Debian packages"
  rm -rf "$out"
  (cd "$build" && cpack -G DEB -B "$out" >/dev/null)
  wizard_deb=$(echo "$out"/corvane-setup-wizard_*.deb)
  engine_deb=$(echo "$out"/corvane-engine-sim_*.deb)
  net_deb=$(echo "$out"/corvane-engine-net_*.deb)
  if [ ! -f "$wizard_deb" ] || [ ! -f "$engine_deb" ] || [ ! -f "$net_deb" ]; then fail "cpack made no packages"; fi

  lintian --fail-on error "$wizard_deb" "$engine_deb" "$net_deb"
  dpkg-deb -x "$wizard_deb" "$work/contents"
  desktop-file-validate "$work/contents/usr/share/applications/"*.desktop
  appstreamcli validate --no-net "$work/contents/usr/share/metainfo/"*.metainfo.xml

  # Debian's hardening flags: every ELF file of the packages is linked with
  # full RELRO and immediate binding, programs are position-independent, and
  # the wizard's program uses the stack protector and fortified libc calls.
  for deb in "$engine_deb" "$net_deb"; do dpkg-deb -x "$deb" "$work/contents"; done
  elves=0
  while IFS= read -r -d '' file; do
    readelf -h "$file" >/dev/null 2>&1 || continue
    elves=$((elves + 1))
    segments=$(readelf -lW "$file")
    dynamic=$(readelf -dW "$file")
    grep -q GNU_RELRO <<<"$segments" || fail "$file: no RELRO"
    grep -Eq 'BIND_NOW|FLAGS.*NOW' <<<"$dynamic" || fail "$file: not bound at start (no -z now)"
    if [ -x "$file" ] && ! grep -q SONAME <<<"$dynamic"; then
      grep -q 'DYN (Position-Independent Executable' <<<"$(readelf -hW "$file")" || fail "$file: not a PIE"
    fi
  done < <(find "$work/contents" -type f -print0)
  [ "$elves" -gt 0 ] || fail "no ELF files in the packages"
  program="$work/contents$private/CorvaneSetupWizard"
  symbols=$(nm -D "$program")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program: no stack protector"
  grep -Eq '__[a-z_]+_chk(@|$)' <<<"$symbols" || fail "$program: no fortified calls"

  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$wizard_deb" "$engine_deb" >/dev/null
  [ -x /usr/bin/corvane-setup-wizard ] || fail "no launcher in /usr/bin"
  # Without a display: the version, and one line with status 1 for the rest.
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM corvane-setup-wizard --version | grep -q '^Corvane Setup Wizard ' ||
    fail "corvane-setup-wizard --version"
  status=0
  message=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM corvane-setup-wizard 2>&1) || status=$?
  if [ "$status" != 1 ] || [ "$(printf '%s\n' "$message" | wc -l)" != 1 ]; then
    fail "without a display: status $status, '$message'"
  fi
  [ -f "$private/libMultiDnR.so" ] || fail "no engine library in $private"
  getent group corvane >/dev/null || fail "no group corvane"
  for folder in /var/lib/Brennisk/Configuration /var/lib/Brennisk/Log "/var/lib/Brennisk/Dorna Recorder/Configuration" \
    "/var/lib/Corvane Setup Wizard/Log"; do
    [ "$(stat -c '%U:%G %a' "$folder")" = "root:corvane 2775" ] || fail "$folder is $(stat -c '%U:%G %a' "$folder")"
  done
  for folder in /var/lib/Brennisk "/var/lib/Brennisk/Dorna Recorder" "/var/lib/Corvane Setup Wizard"; do
    [ "$(stat -c '%U:%G %a' "$folder")" = "root:root 755" ] || fail "$folder is $(stat -c '%U:%G %a' "$folder")"
  done
  [ "$(stat -c '%U:%G %a' /etc/Brennisk/field.key)" = "root:corvane 640" ] ||
    [ "$had_key" = true ] || fail "field key is $(stat -c '%U:%G %a' /etc/Brennisk/field.key)"
  grep -qxE '[!-~]{16}' /etc/Brennisk/field.key || [ "$had_key" = true ] || fail "the field key is not 16 printable characters"

  echo "== the installed wizard, offscreen in $work/root"
  # The recorder that the wizard starts at exit: the stand-in, where the
  # maker's recorder package would put the real one.
  ln -s "$build/bin/DornaRecorder.exe" "$private/DornaRecorder.exe"
  mkdir -p "$work/root" "$work/runtime"
  chmod 700 "$work/runtime"
  sip="$work/root/var/lib/Brennisk/Configuration/voip-sip.xml"
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen CORVANE_ROOT="$work/root" \
    XDG_RUNTIME_DIR="$work/runtime" CORVANE_RECORDER_LOG="$work/recorder.log" \
    CORVANE_RECORDER_EXIT_AFTER_MS=30000 corvane-setup-wizard &
  wizard_pid=$!
  # Up when voip-sip.xml is in setup mode and SIGTERM is handled.
  for _ in $(seq 300); do
    if grep -q '<SetupMode>true</SetupMode>' "$sip" 2>/dev/null &&
      caught=$(sed -n 's/^SigCgt:\s*//p' "/proc/$wizard_pid/status" 2>/dev/null) &&
      [ $((0x$caught >> 14 & 1)) = 1 ]; then
      break
    fi
    sleep 0.1
  done
  kill -0 "$wizard_pid" 2>/dev/null || fail "the installed wizard ended early"
  kill -TERM "$wizard_pid"
  status=0
  wait "$wizard_pid" || status=$?
  wizard_pid=
  [ "$status" = 0 ] || fail "the installed wizard ended with status $status"
  grep -q '<SetupMode>false</SetupMode>' "$sip" || fail "voip-sip.xml is not back in normal mode"
  for _ in $(seq 100); do
    grep -q "argv0=$private/DornaRecorder.exe" "$work/recorder.log" 2>/dev/null && break
    sleep 0.1
  done
  grep -q "argv0=$private/DornaRecorder.exe" "$work/recorder.log" || fail "the recorder was not started again"

  rm -f "$private/DornaRecorder.exe"

  echo "== the network engine in place of the substitute engine"
  # Both provide and conflict with corvane-engine: one replaces the other.
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$net_deb" >/dev/null
  ! dpkg-query -W -f='${Status}' corvane-engine-sim 2>/dev/null | grep -q 'ok installed' ||
    fail "corvane-engine-sim is still installed beside corvane-engine-net"
  helper="$private/corvane-capture"
  [ -f "$private/libMultiDnR.so" ] || fail "no network engine library in $private"
  [ "$(stat -c '%U:%G %a' "$helper")" = "root:corvane 750" ] || fail "$helper is $(stat -c '%U:%G %a' "$helper")"
  caps=$(getcap "$helper")
  case "$caps" in
  *cap_net_admin,cap_net_raw=ep*) ;;
  *) fail "$helper has the capabilities '$caps'" ;;
  esac
  # A member of the group captures through it without privileges of its own;
  # anyone else may not run it.
  magic=$(timeout 5 setpriv --reuid=nobody --regid=nogroup --groups=corvane --inh-caps=-all "$helper" -i lo |
    head -c 4 | od -An -tx1 | tr -d ' \n') || true
  [ "$magic" = d4c3b2a1 ] || fail "a member of corvane cannot capture with $helper (got '$magic')"
  # Asked through access(2): some sandboxed kernels run a file whatever its mode.
  if setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$helper"; then
    fail "$helper may be run by a user outside corvane"
  fi
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq corvane-setup-wizard corvane-engine-net >/dev/null
  [ ! -e "$helper" ] || fail "$helper left after removal"
  # The key the package made goes with it; the system group stays.
  [ "$had_key" = true ] || [ ! -e /etc/Brennisk/field.key ] || fail "the field key the package made is left after purge"
  [ "$had_key" = false ] || [ -e /etc/Brennisk/field.key ] || fail "purge removed a field key that was there before"
  getent group corvane >/dev/null || fail "purge removed the system group corvane"
  if [ -e /usr/bin/corvane-setup-wizard ] || [ -e "$private" ]; then fail "files left after removal"; fi
  echo "packages.sh: built, checked, installed, ran and removed"
)
