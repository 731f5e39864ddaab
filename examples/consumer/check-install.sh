#!/usr/bin/env bash
# Installs a built tree into a temporary prefix, builds the consumer program
# against the installed package (CMake and pkg-config), and runs it on the
# example virtual bus served by the installed trelsim.
#   examples/consumer/check-install.sh [BUILD_DIR]   (default: build)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir=$(cd "${1:-$source_dir/build}" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/ravo-install.XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf -- "$work"
}
trap cleanup EXIT

fail() { echo "check-install: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

libdir=$(ls -d "$prefix"/lib*/ | head -n 1)
for file in "$libdir/libravoapi.so" "$libdir/libravoser.so" "$libdir/libravoact.so" "$prefix/include/ravoapi.h" \
            "$prefix/bin/ravo" "$prefix/bin/trelsim" "$libdir/pkgconfig/ravoapi.pc" \
            "$libdir/cmake/ravoapi/ravoapiConfig.cmake"; do
  [ -e "$file" ] || fail "not installed: ${file#"$prefix"/}"
done
# The tool's manual page and shell completions, and the bash completion at work.
for file in share/man/man1/ravo.1 share/bash-completion/completions/ravo share/zsh/site-functions/_ravo; do
  [ -s "$prefix/$file" ] || fail "not installed: $file"
done
completed=$(bash -c 'source "$1"; COMP_WORDS=(ravo l); COMP_CWORD=1; _ravo; echo "${COMPREPLY[*]}"' _ \
  "$prefix/share/bash-completion/completions/ravo")
[ "$completed" = "list ls" ] || fail "the bash completion of 'ravo l' gives '$completed'"
internal=$(find "$prefix/include" -type f ! -name ravoapi.h ! -name ravo_driver.h)
[ -z "$internal" ] || fail "internal headers installed: $internal"

# The consumer through the CMake package ...
cmake -S "$here" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
# ... and through pkg-config.
PKG_CONFIG_PATH="$libdir/pkgconfig" cc -o "$work/list-devices-pc" "$here/list_devices.c" \
  $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs ravoapi) -Wl,-rpath,"$libdir"

socket="$work/bus.sock"
"$prefix/bin/trelsim" --bus "$source_dir/examples/demo-bus.json" --socket "$socket" >"$work/trelsim.out" &
server_pid=$!
for _ in $(seq 1 100); do
  grep -qx ready "$work/trelsim.out" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || fail "trelsim ended early: $(cat "$work/trelsim.out")"
  sleep 0.1
done
grep -qx ready "$work/trelsim.out" || fail "trelsim did not get ready"

# Both driver modules, each found next to the installed library (run from
# another directory, with no search path set).
expected=$(grep -c '"rom"' "$source_dir/examples/demo-bus.json")
for program in "$work/consumer/list-devices" "$work/list-devices-pc"; do
  for type in 1 5; do
    output=$(cd "$work" && env -u LD_LIBRARY_PATH RAVO_COM1="$socket" "$program" 1 "$type") ||
      fail "$(basename "$program") on port type $type failed: $output"
    echo "$output" | grep -qx "$expected devices" || fail "$(basename "$program") found other devices: $output"
    module=$([ "$type" = 1 ] && echo RAVOSER.DLL || echo RAVOACT.DLL)
    echo "$output" | grep -q "^driver .*($module)" || fail "port type $type is not served by $module: $output"
  done
done
"$prefix/bin/ravo" --device "$socket" version | grep -qx "type     5 (ravoact)" ||
  fail "installed ravo does not default to the fast serial driver"
"$prefix/bin/ravo" --device "$socket" list >/dev/null || fail "installed ravo does not run"

# The Python package finds the library and trelsim it was installed with.
python=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
if [ -n "$python" ]; then
  package=$(find "$prefix" -name installed_dirs.txt -path '*/ravo/*')
  [ -n "$package" ] || fail "the Python package is not installed"
  output=$(cd "$work" && env -u RAVO_LIBRARY -u RAVO_TRELSIM PYTHONPATH="$(dirname "$(dirname "$package")")" \
    "$python" -c "
import ravo, ravo.sim
assert ravo.library_path().startswith('$libdir'), ravo.library_path()
assert ravo.sim.find_trelsim() == '$prefix/bin/trelsim', ravo.sim.find_trelsim()
with ravo.Bus(device='$socket') as bus:
    print(len(bus.devices()), 'devices')") || fail "installed Python package failed: $output"
  [ "$output" = "$expected devices" ] || fail "installed Python package found other devices: $output"
fi
echo "check-install: installed package works ($expected devices listed on port types 1 and 5)"
