#!/usr/bin/env bash
# The board's package from end to end: CPack builds it, lintian finds no error in it, it puts the
# kiosk launcher where the program and the unit look for it, and the program unpacked from it,
# started through that launcher (offscreen, in a private network namespace), serves the upload
# page on port 8080, stores a file uploaded there, and the packaged check command finds it. The
# package is left in WORK for whoever wants it.
# A package for another processor (the arm64 one, cross-built) is checked the same way, with its
# program started directly under the EMULATOR command, as the launcher cannot start it here.
# The package is made by scripts/package.sh, the command the README gives for it, so that what the
# test passes is what a fresh clone packages; the script works in build/ (build-arm64/ for arm64),
# so that is where this test runs.
# Usage: test_package.sh native|arm64 BUILD_DIR WORK SOURCE_DIR [EMULATOR...]
set -euo pipefail

fail() {
  echo "FAIL: $*"
  exit 1
}

# Runs the unpacked program through its launcher and fetches "/"; runs inside `unshare -rn`, so
# that port 8080 and the loopback are this test's alone.
serve_upload_page() {
  local root=$1 work=$2 page=$3
  shift 3
  local emulator=("$@") start=("$root/usr/bin/vemradyne-kiosk")
  [ $# -eq 0 ] || start=("$@" "$root/usr/bin/vemradyne")
  ip link set lo up
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
    "${start[@]}" > "$work/program.log" 2>&1 &
  program=$!
  trap 'kill "$program" 2>/dev/null || true; wait "$program" 2>/dev/null || true' EXIT

  for _ in $(seq 600); do
    curl -s -o "$work/served.html" http://127.0.0.1:8080/ && break
    kill -0 "$program" 2>/dev/null || { cat "$work/program.log"; fail "the unpacked program ended"; }
    sleep 0.1
  done
  [ -f "$work/served.html" ] || { cat "$work/program.log"; fail "the unpacked program served nothing"; }
  cmp "$work/served.html" "$page" || fail "\"/\" is not the upload page"
  echo "the unpacked program, started by ${start[*]}, serves the upload page ($(stat -c %s "$page") bytes)"

  # Bytes of every value, so that nothing on the way may treat the file as text.
  local name=package-check.bin upload="$work/upload.bin" answer
  head -c 300000 /dev/urandom > "$upload"
  answer=$(curl -sS --max-time 120 -F "file=@$upload;filename=$name" http://127.0.0.1:8080/upload) ||
    { cat "$work/program.log"; fail "the upload failed"; }
  [ "$answer" = "File uploaded: $name" ] || fail "the upload was answered \"$answer\""
  cmp "$upload" "$HOME/Documents/.vemra.data/$name" || fail "the stored file is not the uploaded one"
  kill -0 "$program" 2>/dev/null || fail "the unpacked program did not keep running"
  echo "and stores an upload byte for byte ($(stat -c %s "$upload") bytes)"

  # The check command from the package knows the program's port and the program holding it. Under
  # an emulator the holder is the emulator's process, so there only the port is checked.
  ${emulator[@]+"${emulator[@]}"} "$root/usr/bin/vemradyne-check" > "$work/check.log" 2>&1 || true
  local holder="ok: port 8080 is taken by vemradyne (pid $program): the upload server is running"
  [ ${#emulator[@]} -eq 0 ] || holder="port 8080 is taken by "
  grep -qF "$holder" "$work/check.log" ||
    { cat "$work/check.log"; fail "the packaged check command did not find the program on its port"; }
  echo "the packaged check command finds the program on its port"
}

if [ "${1:-}" = "--serve" ]; then
  shift
  serve_upload_page "$@"
  exit 0
fi

target=$1
build=$(realpath "$2")
work=$(realpath -m "$3")
source=$(realpath "$4")
emulator=("${@:5}")

script_args=() script_build="$source/build"
if [ "$target" = arm64 ]; then script_args=(arm64) script_build="$source/build-arm64"; fi
[ "$build" = "$(realpath -m "$script_build")" ] ||
  fail "scripts/package.sh packages $script_build, not this build ($build): run the test there"

rm -rf "$work"
mkdir -p "$work"
bash "$source/scripts/package.sh" ${script_args[@]+"${script_args[@]}"} > "$work/package.log" 2>&1 ||
  { cat "$work/package.log"; fail "scripts/package.sh did not build the package"; }
made=$(tail -n 1 "$work/package.log")
[ -f "$made" ] || { cat "$work/package.log"; fail "scripts/package.sh named no package"; }
package="$work/$(basename "$made")"
cp "$made" "$package"
echo "built $(basename "$package") ($(stat -c %s "$package") bytes)"
dpkg-deb --field "$package" Package Version Architecture Depends Recommends

# Errors fail the test; warnings and notes are shown.
lintian --fail-on error --tag-display-limit 0 "$package" || fail "lintian found errors"

root="$work/root"
dpkg-deb -x "$package" "$root"
# The package is labelled with the processor its program is built for.
machine=$(readelf -h "$root/usr/bin/vemradyne" | sed -n 's/^ *Machine: *//p')
case "$machine" in
  AArch64) architecture=arm64 ;;
  "Advanced Micro Devices X86-64") architecture=amd64 ;;
  *) fail "the program is built for an unknown processor: $machine" ;;
esac
[ "$(dpkg-deb --field "$package" Architecture)" = "$architecture" ] ||
  fail "the package is not labelled $architecture, the processor of its program"
launcher=$(sed -n 's/.*embeddedLauncherPath\[\] = "\(.*\)";.*/\1/p' "$source/library/define.h")
[ -n "$launcher" ] || fail "no launcher path in library/define.h"
[ -x "$root$launcher" ] || fail "the package has no kiosk launcher at $launcher, where the program looks for it"
grep -qx "ExecStart=$launcher" "$root/lib/systemd/system/vemradyne.service" ||
  fail "the unit does not start $launcher"
[ -x "$root/usr/bin/vemradyne-check" ] || fail "the package has no check command"
[ -f "$root/usr/share/man/man1/vemradyne-check.1.gz" ] || fail "the check command has no man page"

unshare --map-root-user --net bash "$0" --serve "$root" "$work" "$source/assets/index.html" \
  ${emulator[@]+"${emulator[@]}"}
