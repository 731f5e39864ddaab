#!/bin/sh
# Installs the Debian packages the build needs and this machine lacks.
#   tools/install-deps.sh           what the libraries and the tools need
#   tools/install-deps.sh --tests   that and what the tests, fuzz regression
#                                   runners, benchmarks and the reference need
#   tools/install-deps.sh --ci      that and clang for the libFuzzer builds
#   tools/install-deps.sh --list    prints the packages of every group
# As root it runs apt-get itself, otherwise through sudo; when neither works
# it names the missing packages and ends with status 1. Without dpkg (not a
# Debian system) it names the packages and leaves the check to CMake.
set -eu

# The one list of build packages (Debian names).
build_packages="cmake g++ ninja-build pkg-config nlohmann-json3-dev libcli11-dev libfuse3-dev libmosquitto-dev"
test_packages="libgtest-dev libgmock-dev libbenchmark-dev python3-pytest python3-venv doxygen fuse3 attr rsync vim mosquitto mosquitto-clients openssl python3-paho-mqtt"
ci_packages="clang libclang-rt-14-dev"

say() { printf 'install-deps: %s\n' "$*" >&2; }

wanted=$build_packages
case "${1:-}" in
  "") ;;
  --tests) wanted="$build_packages $test_packages" ;;
  --ci) wanted="$build_packages $test_packages $ci_packages" ;;
  --list) echo "$build_packages $test_packages $ci_packages"; exit 0 ;;
  *) say "unknown option '$1' (use --tests, --ci, --list or nothing)"; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
  say "no dpkg-query here, so the packages cannot be checked; the build needs (Debian names): $wanted"
  exit 0
fi

missing=""
for package in $wanted; do
  status=$(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing="$missing $package"
done
missing=${missing# }
[ -n "$missing" ] || exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  say "missing packages: $missing"
  say "not root and no sudo here: as root, run  apt-get install $missing"
  exit 1
fi

say "installing$([ -n "$as_root" ] && echo " through sudo"): $missing"
# $as_root is empty or one word; $missing is a list of words.
# shellcheck disable=SC2086
if ! { $as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
       $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing; }; then
  say "could not install: $missing"
  say "install them as root with  apt-get install $missing  and run this again"
  exit 1
fi
