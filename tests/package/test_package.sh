#!/usr/bin/env bash
# The board's package from end to end: CPack builds it, lintian finds no error in it, it puts the
# kiosk launcher where the program and the unit look for it, and the program unpacked from it,
# started through that launcher (offscreen, in a private network namespace), serves the upload
# page on port 8080, stores a file uploaded there, and the packaged check command finds it. The
# package is left in WORK for whoever wants it.
# A package for another processor (the arm64 one, cross-built) is checked the same way, with its
# program started directly under the EMULATOR command, as the launcher cannot start it here.
# The package is made by scripts/package.sh, the command docs/board.md gives for it, so that what
# the test passes is what a fresh clone packages; the script is handed this test's own build
# folder.
# Usage: test_package.sh native|arm64 BUILD_DIR WORK SOURCE_DIR [EMULATOR...]
set -euo pipefail
script=$(realpath "$0")
source "$(dirname "$script")/../lib/harness.sh"

# Runs the unpacked program through its launcher and fetches "/", in a private network namespace,
# so that port 8080 and the loopback are this test's alone.
serve_upload_page() {
  local root=$1 page=$2
  shift 2
  local emulator=("$@") start=("$root/usr/bin/vemradyne-kiosk")
  [ $# -eq 0 ] || start=("$@" "$root/usr/bin/vemradyne")
  enter_private_network "$script" "" --serve "$root" "$page" "$@"
  make_scratch
  make_home
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
    "${start[@]}" > "$work/program.log" 2>&1 &
  program=$!
  pids+=("$program")

  wait_for_page 90 http://127.0.0.1:8080/ "$program" || fail "the unpacked program served nothing"
  curl -sS --max-time 10 -o "$work/served.html" http://127.0.0.1:8080/ || fail "the unpacked program served nothing"
  cmp "$work/served.html" "$page" || fail "\"/\" is not the upload page"
  echo "the unpacked program, started by ${start[*]}, serves the upload page ($(stat -c %s "$page") bytes)"

  # Bytes of every value, so that nothing on the way may treat the file as text.
  local name=package-check.bin upload="$work/upload.bin" answer
  head -c 300000 /dev/urandom > "$upload"
  answer=$(curl -sS --max-time 120 -F "file=@$upload;filename=$name" http://127.0.0.1:8080/upload) ||
    fail "the upload failed"
  [ "$answer" = "File uploaded: $name" ] || fail "the upload was answered \"$answer\""
  cmp "$upload" "$HOME/Documents/.vemra.data/$name" || fail "the stored file is not the uploaded one"
  still_running "$program" || fail "the unpacked program did not keep running"
  echo "and stores an upload byte for byte ($(stat -c %s "$upload") bytes)"

  # The check command from the package knows the program's port and the program holding it. Under
  # an emulator the holder is the emulator's process, so there only the port is checked.
  ${emulator[@]+"${emulator[@]}"} "$root/usr/bin/vemradyne-check" > "$work/check.log" 2>&1 || true
  local holder="ok: port 8080 is taken by vemradyne (pid $program): the upload server is running"
  [ ${#emulator[@]} -eq 0 ] || holder="port 8080 is taken by "
  grep -qF "$holder" "$work/check.log" ||
    fail "the packaged check command did not find the program on its port"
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

package_target=$(dpkg --print-architecture)
[ "$target" = native ] || package_target=$target
# WORK is kept for whoever wants the package: no scratch folder here, and a failure shows the
# packaging's log.
rm -rf "$work"
mkdir -p "$work"
bash "$source/scripts/package.sh" "$package_target" "$build" > "$work/package.log" 2>&1 ||
  fail "scripts/package.sh did not build the package"
made=$(tail -n 1 "$work/package.log")
[ -f "$made" ] || fail "scripts/package.sh named no package"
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

bash "$script" --serve "$root" "$source/assets/index.html" ${emulator[@]+"${emulator[@]}"}
