#!/bin/sh
# install_deps_test.sh SCRIPT: runs the package installer with stand-ins on
# PATH that record what it asked for, one case per machine it may meet.
set -eu
script=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/install-deps-test.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

stubs="$work/stubs"
mkdir -p "$stubs"
# Installed packages: the words of $INSTALLED.
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
for package in $INSTALLED; do [ "$package" = "$4" ] && { printf installed; exit 0; }; done
exit 1
STUB
cat >"$stubs/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $* as $(id -u)" >>"$LOG"
[ -z "${APT_FAILS:-}" ]
STUB
cat >"$stubs/sudo" <<'STUB'
#!/bin/sh
echo "sudo" >>"$LOG"
USER_ID=0 "$@"
STUB
cat >"$stubs/id" <<'STUB'
#!/bin/sh
echo "$USER_ID"
STUB
chmod +x "$stubs"/*
# The same machine without sudo: nothing else on its PATH.
nosudo="$work/nosudo"
mkdir -p "$nosudo"
for tool in dpkg-query apt-get id; do ln -s "$stubs/$tool" "$nosudo/$tool"; done
ln -s "$(command -v sh)" "$nosudo/sh"

all_build=$(sh "$script" --list | cut -d' ' -f1-8)
failures=0
# check NAME EXPECTED_STATUS EXPECTED_LOG [VAR=VALUE ...] -- ARGS
check() {
  name=$1 want_status=$2 want_log=$3
  shift 3
  : >"$work/log"
  status=0
  env LOG="$work/log" USER_ID=0 INSTALLED="" PATH="$stubs:/usr/bin:/bin" "$@" >"$work/out" 2>&1 || status=$?
  log=$(tr '\n' '|' <"$work/log")
  if [ "$status" != "$want_status" ] || [ "$log" != "$want_log" ]; then
    echo "FAIL $name: status $status (want $want_status), log '$log' (want '$want_log')"
    sed 's/^/  /' "$work/out"
    failures=$((failures + 1))
  fi
}
check "nothing missing" 0 "" INSTALLED="$all_build" sh "$script"
check "root installs the missing ones" 0 \
  "apt-get update -qq as 0|apt-get install -y -qq --no-install-recommends nlohmann-json3-dev libcli11-dev libfuse3-dev as 0|" \
  INSTALLED="cmake g++ ninja-build pkg-config libmosquitto-dev" sh "$script"
check "a user goes through sudo" 0 \
  "sudo|apt-get update -qq as 0|sudo|apt-get install -y -qq --no-install-recommends libcli11-dev as 0|" \
  USER_ID=1000 INSTALLED="cmake g++ ninja-build pkg-config nlohmann-json3-dev libfuse3-dev libmosquitto-dev" sh "$script"
check "the test packages come with --tests" 0 \
  "apt-get update -qq as 0|apt-get install -y -qq --no-install-recommends libgtest-dev as 0|" \
  INSTALLED="$all_build libgmock-dev libbenchmark-dev python3-pytest python3-venv doxygen fuse3 attr rsync vim mosquitto mosquitto-clients openssl python3-paho-mqtt" sh "$script" --tests
check "a failed apt-get stops it" 1 "apt-get update -qq as 0|" APT_FAILS=1 INSTALLED="" sh "$script"
check "neither root nor sudo" 1 "" USER_ID=1000 PATH="$nosudo" sh "$script"
grep -q "apt-get install cmake g++" "$work/out" || { echo "FAIL: no message naming the packages"; failures=$((failures + 1)); }
check "an unknown option" 2 "" sh "$script" --everything

[ "$failures" -eq 0 ] && echo "install-deps: every case passed"
exit "$failures"
