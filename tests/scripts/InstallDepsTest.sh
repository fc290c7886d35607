#!/usr/bin/env bash
# scripts/install-deps.sh against stand-ins for dpkg-query, apt-get and sudo
# that record what they were asked: as root apt-get runs directly, as an
# ordinary user through sudo -E, and nothing runs when everything is there.
# As root the ordinary user is nobody; as anybody else only that case runs.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-install-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A copy of the script and its lists, so that another user can read them
# wherever the clone lies.
mkdir -p "$work/scripts/packages.d" "$work/bin"
cp "$repo/scripts/install-deps.sh" "$work/scripts/"
printf 'alpha beta # a comment\n' >"$work/scripts/packages.d/one.txt"
printf '# only a comment\nbeta\ngamma\n' >"$work/scripts/packages.d/two.txt"

cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
# The last argument is the package; those named in $STUB_DIR/missing are absent.
for p; do :; done
if grep -qx "$p" "$STUB_DIR/missing"; then
  echo "dpkg-query: no packages found matching $p" >&2
  exit 1
fi
printf 'install ok installed'
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "uid=$(id -u) DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-} apt-get $*" >>"$STUB_DIR/log"
STUB
cat >"$work/bin/sudo" <<'STUB'
#!/bin/sh
echo "sudo $*" >>"$STUB_DIR/log"
[ "$1" = -E ] && shift
exec "$@"
STUB
chmod 755 "$work" "$work/bin"/* "$work/scripts" "$work/scripts/packages.d"
chmod 644 "$work/scripts/packages.d"/*

failures=0
check() { # check <name> <expected log> <run as: root|user> <missing packages...>
  local name=$1 expected=$2 as=$3
  shift 3
  printf '%s\n' "$@" >"$work/missing"
  : >"$work/log"
  chmod 644 "$work/missing"
  chmod 666 "$work/log"
  local runner=()
  if [ "$as" = user ] && [ "$(id -u)" -eq 0 ]; then
    runner=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  local status=0 output
  output=$(cd "$work" && "${runner[@]}" env HOME="$work" PATH="$work/bin:$PATH" STUB_DIR="$work" \
    bash "$work/scripts/install-deps.sh" 2>&1) || status=$?
  if [ "$status" -ne 0 ] || [ "$(cat "$work/log")" != "$expected" ]; then
    echo "FAILED: $name (exit status $status)"
    echo "--- output:"
    echo "$output"
    echo "--- asked:"
    cat "$work/log"
    echo "--- expected:"
    echo "$expected"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

user_id=$(id -u)
[ "$user_id" -eq 0 ] && user_id=$(id -u nobody)
check "ordinary user, two packages missing: apt-get through sudo -E" \
  "sudo -E apt-get update -qq
uid=$user_id DEBIAN_FRONTEND=noninteractive apt-get update -qq
sudo -E apt-get install -y -qq --no-install-recommends beta gamma
uid=$user_id DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends beta gamma" \
  user beta gamma
check "ordinary user, everything installed: nothing asked" "" user
if [ "$(id -u)" -eq 0 ]; then
  check "root, one package missing: apt-get directly, no sudo" \
    "uid=0 DEBIAN_FRONTEND=noninteractive apt-get update -qq
uid=0 DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends alpha" \
    root alpha
  check "root, everything installed: nothing asked" "" root
else
  echo "skipped: the root cases need root"
fi
[ "$failures" -eq 0 ]
