#!/usr/bin/env bash
# The kiosk launcher, started beside a stand-in program that records how it was started: which
# display platform it picks from the devices it finds (devices faked in a private mount
# namespace) and that it says which and why, that the picture's and the touch screen's settings
# reach the program unchanged, that it turns the console's blanking and power-down off on a
# terminal and writes nothing elsewhere, and that it becomes the program (exec) instead of
# starting it as a child, except on eglfs of its own choice: there a program that fails before its
# first frame is started again on linuxfb, one that crashes after it ends the launcher with its
# status, and a stop's signal reaches the program.
# Usage: test_launcher.sh LAUNCHER
set -euo pipefail
script=$(realpath "$0")
source "$(dirname "$script")/../lib/harness.sh"
devices_case=""
if [ "${1:-}" = "--devices" ]; then
  devices_case=yes
  shift
fi
launcher=$(realpath "$1")
shift

# A failure shows, besides the logs, what the stand-in program recorded.
show_more() {
  local record
  for record in "$work"/*.record; do
    [ -e "$record" ] && { echo "--- $(basename "$record")"; cat -v "$record"; }
  done
}

# The launcher in a folder of its own, beside a program that records its process id, its
# environment and its standard input's terminal.
prepare() {
  make_scratch
  mkdir "$work/bin"
  install -m 755 "$launcher" "$work/bin/vemradyne-kiosk"
  # FAIL_ON names a platform the program fails to start on, as eglfs does on a broken GL stack;
  # CRASH_ON one it crashes on after marking its first frame, as the program marks it; with
  # WAIT_FOR_TERM it runs until a SIGTERM and then ends cleanly, as the program does.
  cat > "$work/bin/vemradyne" <<PROGRAM
#!/bin/sh
echo \$\$ > "$work/pid.record"
env | sort > "$work/env.record"
if [ -t 0 ]; then tty > "$work/tty.record"; fi
if [ "\$QT_QPA_PLATFORM" = "\${FAIL_ON:-}" ]; then
  echo "\$QT_QPA_PLATFORM" >> "$work/failed.record"
  exit 1
fi
if [ "\$QT_QPA_PLATFORM" = "\${CRASH_ON:-}" ]; then
  echo "\$QT_QPA_PLATFORM" >> "$work/crashed.record"
  : > "\$VEMRADYNE_FIRST_FRAME_MARK"
  kill -SEGV \$\$
fi
if [ -n "\${WAIT_FOR_TERM:-}" ]; then
  trap 'echo ended > "$work/term.record"; exit 0' TERM
  touch "$work/running.record"
  while :; do sleep 0.1; done
fi
PROGRAM
  chmod +x "$work/bin/vemradyne"
}

# Runs the launcher with the given environment settings and only the basics besides them;
# standard input from /dev/null. Sets launcher_pid and status.
launch() {
  rm -f "$work"/*.record
  status=0
  env -i PATH="$PATH" "$@" "$work/bin/vemradyne-kiosk" < /dev/null > "$work/launcher.log" 2>&1 &
  launcher_pid=$!
  wait "$launcher_pid" || status=$?
}

expect_env() { grep -qxF -- "$1" "$work/env.record" || fail "the program was not given $1"; }
expect_no_env() { ! grep -q -- "^$1=" "$work/env.record" || fail "the program was given $(grep "^$1=" "$work/env.record")"; }
expect_ran() {
  [ "$status" -eq 0 ] || fail "the launcher ended with $status"
  [ -f "$work/env.record" ] || fail "the program did not run"
  [ "$(cat "$work/pid.record")" = "$launcher_pid" ] || fail "the program ran as a child, not in the launcher's place"
}
expect_ran_as_child() {
  [ "$status" -eq 0 ] || fail "the launcher ended with $status"
  [ -f "$work/env.record" ] || fail "the program did not run"
  [ "$(cat "$work/pid.record")" != "$launcher_pid" ] || fail "the program ran in the launcher's place"
}
expect_said() { grep -qF -- "$1" "$work/launcher.log" || fail "the launcher did not say \"$1\""; }

# Inside a mount namespace whose /dev holds only /dev/null and the devices named (as plain
# files, which is all the launcher looks at), and a network namespace of its own.
if [ -n "$devices_case" ]; then
  enter_private_network --mount "$script" "" --devices "$launcher" "$@"
  prepare
  mkdir -p "$work/dev"
  touch "$work/dev/null"
  mount --bind /dev/null "$work/dev/null"
  mounts+=("$work/dev/null")
  for device in "$@"; do
    mkdir -p "$(dirname "$work/dev/$device")"
    touch "$work/dev/$device"
  done
  mount --rbind "$work/dev" /dev
  mounts+=(/dev)

  launch
  case_name=${1:-none}
  [ "$*" = "dri/renderD128 fb0" ] && case_name=dri/renderD128+fb0
  case "$case_name" in
    dri/renderD128)
      expect_ran_as_child
      expect_env QT_QPA_PLATFORM=eglfs
      expect_env QT_QPA_EGLFS_HIDECURSOR=1
      expect_no_env QT_QUICK_BACKEND
      expect_said "drawing with eglfs: /dev/dri/renderD128 can render"
      # The orientation's settings are kept; only the launcher's own defaults are added.
      launch QT_QPA_EGLFS_ROTATION=180 QT_QPA_EGLFS_NO_LIBINPUT=1 QT_QPA_EGLFS_HIDECURSOR=0 \
        QT_QPA_EVDEV_TOUCHSCREEN_PARAMETERS=/dev/input/event0:rotate=180 \
        QT_QPA_GENERIC_PLUGINS=evdevtouch:/dev/input/event1:rotate=90
      expect_ran_as_child
      expect_env QT_QPA_PLATFORM=eglfs
      expect_env QT_QPA_EGLFS_ROTATION=180
      expect_env QT_QPA_EGLFS_NO_LIBINPUT=1
      expect_env QT_QPA_EGLFS_HIDECURSOR=0
      expect_env QT_QPA_EVDEV_TOUCHSCREEN_PARAMETERS=/dev/input/event0:rotate=180
      expect_env QT_QPA_GENERIC_PLUGINS=evdevtouch:/dev/input/event1:rotate=90
      # With no framebuffer to fall back to, a failed start is the launcher's failure.
      launch FAIL_ON=eglfs
      [ "$status" -eq 1 ] || fail "eglfs failing with no framebuffer: the launcher ended with $status, not 1"
      [ "$(cat "$work/failed.record")" = eglfs ] || fail "the program was not tried on eglfs alone"
      ;;
    dri/renderD128+fb0)
      expect_ran_as_child
      expect_env QT_QPA_PLATFORM=eglfs
      # eglfs fails to start: linuxfb takes over, without eglfs's settings, and the launcher says so.
      launch FAIL_ON=eglfs
      expect_ran
      [ "$(cat "$work/failed.record")" = eglfs ] || fail "the program was not tried on eglfs first"
      expect_env QT_QPA_PLATFORM=linuxfb
      expect_env QT_QPA_FB_HIDECURSOR=1
      expect_env QT_QUICK_BACKEND=software
      expect_no_env QT_QPA_EGLFS_HIDECURSOR
      expect_said "eglfs ended with status 1 before its first frame; drawing with linuxfb on /dev/fb0 instead"
      # A crash after the first frame: the launcher ends with the program's status, for systemd
      # to count and to start it again (on eglfs), and nothing is started on linuxfb.
      mkdir "$work/run"
      launch CRASH_ON=eglfs XDG_RUNTIME_DIR="$work/run"
      [ "$status" -eq 139 ] || fail "a crash after the first frame: the launcher ended with $status, not 139"
      [ "$(cat "$work/crashed.record")" = eglfs ] || fail "the program was not started on eglfs alone"
      ! grep -q linuxfb "$work/env.record" || fail "a crash after the first frame was taken for a failed start"
      grep -q "^VEMRADYNE_FIRST_FRAME_MARK=$work/run/" "$work/env.record" ||
        fail "the first frame's mark is not in the runtime folder: $(grep MARK "$work/env.record")"
      expect_said "the program ended with status 139 on eglfs after its first frame"
      [ -z "$(ls -A "$work/run")" ] || fail "the launcher left its first frame's mark: $(ls "$work/run")"
      # A stop while the program runs on eglfs: the signal reaches the program, whose clean end
      # is the launcher's, and nothing is started on linuxfb.
      rm -f "$work"/*.record
      env -i PATH="$PATH" WAIT_FOR_TERM=1 "$work/bin/vemradyne-kiosk" < /dev/null > "$work/launcher.log" 2>&1 &
      launcher_pid=$!
      pids+=("$launcher_pid")
      wait_until 100 test -e "$work/running.record" || fail "the program did not start on eglfs"
      kill -TERM "$launcher_pid"
      status=0
      wait "$launcher_pid" || status=$?
      [ "$status" -eq 0 ] || fail "stopped, the launcher ended with $status, not the program's 0"
      [ -e "$work/term.record" ] || fail "the stop's signal did not reach the program"
      ! grep -q linuxfb "$work/launcher.log" || fail "a stop was taken for a failed start: $(cat "$work/launcher.log")"
      ;;
    fb0)
      expect_ran
      expect_env QT_QPA_PLATFORM=linuxfb
      expect_env QT_QUICK_BACKEND=software
      expect_env QT_QPA_FB_HIDECURSOR=1
      expect_no_env QT_QPA_EGLFS_HIDECURSOR
      expect_said "drawing with linuxfb on /dev/fb0: no GPU render node"
      ;;
    none)
      [ "$status" -eq 1 ] || fail "with no display the launcher ended with $status, not 1"
      [ ! -e "$work/env.record" ] || fail "the program ran with no display"
      grep -q "no display yet" "$work/launcher.log" || fail "the launcher did not say why it ended"
      ;;
  esac
  echo "devices ${*:-none}: as expected"
  exit 0
fi

# Each in namespaces of its own, which the case enters itself.
bash "$script" --devices "$launcher" dri/renderD128
bash "$script" --devices "$launcher" fb0
bash "$script" --devices "$launcher"
# Both present: the GPU wins, and the framebuffer is there when eglfs fails.
bash "$script" --devices "$launcher" dri/renderD128 fb0

prepare
# A platform given is kept whatever the devices, with its orientation; linuxfb draws in software
# unless told otherwise.
launch QT_QPA_PLATFORM=linuxfb:fb=/dev/fb1:rotation=90 QT_QPA_FB_NO_LIBINPUT=1 \
  QT_QPA_EVDEV_TOUCHSCREEN_PARAMETERS=rotate=90:invertx
expect_ran
expect_env QT_QPA_PLATFORM=linuxfb:fb=/dev/fb1:rotation=90
expect_env QT_QUICK_BACKEND=software
expect_env QT_QPA_FB_NO_LIBINPUT=1
expect_env QT_QPA_EVDEV_TOUCHSCREEN_PARAMETERS=rotate=90:invertx
expect_said "drawing with linuxfb:fb=/dev/fb1:rotation=90, as QT_QPA_PLATFORM says"
launch QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=rhi
expect_ran
expect_env QT_QPA_PLATFORM=offscreen
expect_env QT_QUICK_BACKEND=rhi
expect_no_env QT_QPA_EGLFS_HIDECURSOR
grep -q $'\033' "$work/launcher.log" && fail "the launcher wrote terminal sequences with no terminal"
[ ! -e "$work/tty.record" ] || fail "the program had a terminal it was not given"
echo "given platforms and their settings: kept"

# On a terminal: blanking and power-down off, written to that terminal; the program keeps it.
rm -f "$work"/*.record
QT_QPA_PLATFORM=offscreen script -q -e -c "$work/bin/vemradyne-kiosk" "$work/console.log" < /dev/null > /dev/null ||
  fail "the launcher failed on a terminal"
grep -qF $'\033[9;0]\033[14;0]' "$work/console.log" || fail "the terminal did not get the sequences that turn blanking and power-down off"
[ -s "$work/tty.record" ] || fail "the program did not keep the terminal as its standard input"
expect_env QT_QPA_PLATFORM=offscreen
echo "on a terminal: blanking and power-down off, the program keeps its terminal ($(cat "$work/tty.record"))"
