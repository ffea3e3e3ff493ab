#!/usr/bin/env bash
# The board's check command, each case in private network and mount namespaces of its own, whose
# loopback carries the generator's fixed address (or lacks it): the generator listening, refusing,
# silent and unreachable; the upload port free, taken by another program and by the program itself;
# the library and the preference file writable, not there yet, and on a read-only disk. The check
# runs as a user who is not root, so it checks that user's own files, except where it must name a
# port's holder, which takes root; run as root on a machine without the kiosk user, it must say so
# of the files and fail rather than check root's own.
# Usage: check_command.sh CHECK SOURCE_DIR
set -euo pipefail
case_name=""
if [ "${1:-}" = "--case" ]; then
  case_name=$2
  shift 2
fi
check=$(realpath "$1")
source=$(realpath "$2")
script=$(realpath "$0")
peer="$(dirname "$script")/peer.py"
python=$(readlink -f /usr/bin/python3 2>/dev/null || command -v python3)
source "$(dirname "$script")/../lib/harness.sh"

# The values the program has built in, read from where they are defined.
read_generator_address "$source"
host=$generator_host port=$generator_port
upload_port=$(sed -n 's/.*uploadServerPort = \([0-9]*\);.*/\1/p' "$source/core/upload_port.h")
program_name=$(sed -n 's/.*programName\[\] = "\(.*\)";.*/\1/p' "$source/library/define.h")
kiosk_user=$(sed -n 's/^User=//p' "$source/packaging/vemradyne.service")
[ -n "$upload_port" ] && [ -n "$program_name" ] && [ -n "$kiosk_user" ] ||
  fail "a built-in value was not found in the sources"

# A failure shows the check's output before the logs.
status=0
show_more() {
  echo "--- the check's output (exit status $status)"
  cat "$work/out"
}

# Starts the TCP peer (MODE ADDRESS PORT) in the background, as PROGRAM if given; sets peer_pid.
start_peer() {
  local mode=$1 address=$2 peer_port=$3 as=${4:-$python}
  "$as" "$peer" "$mode" "$address" "$peer_port" > "$work/peer-$peer_port.log" 2>&1 &
  peer_pid=$!
  pids+=("$peer_pid")
  wait_until 100 grep -q '^listening' "$work/peer-$peer_port.log" ||
    fail "the peer on $address:$peer_port did not start"
}

# A user who is not root, as someone without sudo runs the check: user 1000 of a user namespace
# inside the private one, whose root it is.
as_user() { unshare --user --map-user=1000 --map-group=1000 "$@"; }

# Runs the check as the service would: its user's home, no folders named in the environment; as
# that user, or with --as-root as the namespace's root.
run_check() {
  local as=as_user
  [ "${1:-}" != --as-root ] || as=
  status=0
  $as env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DOCUMENTS_DIR HOME="$home" "$check" \
    > "$work/out" 2>&1 || status=$?
}

expect_status() { [ "$status" -eq "$1" ] || fail "exit status $status, not $1"; }
expect_line() { grep -qxF -- "$1" "$work/out" || fail "no line \"$1\""; }
expect_line_like() { grep -qx -- "$1" "$work/out" || fail "no line like \"$1\""; }
expect_lines() { [ "$(wc -l < "$work/out")" -eq "$1" ] || fail "not $1 lines"; }
expect_failures() { [ "$(grep -c '^FAIL:' "$work/out")" -eq "$1" ] || fail "not $1 FAIL lines"; }
no_kiosk_user_line="FAIL: library and preference file: there is no user $kiosk_user, whose files they are (the board's package makes it); run as another user, the check looks at that user's own"

generator_on_loopback() {
  ip addr add "$host/32" dev lo
}

run_case() {
  local name=$1
  make_scratch
  home="$work/home"
  mkdir -p "$home"
  : > "$work/out"
  user=$(as_user id -un 2>/dev/null || echo "user 1000")
  library="$home/Documents/.vemra.data"
  preferences="$home/.local/share/$program_name/preferences.json"

  case "$name" in
    listening)
      generator_on_loopback
      start_peer listen "$host" "$port"
      mkdir -p "$library"
      run_check
      expect_status 0
      expect_lines 5
      expect_line "ok: $host is reached through lo from $host"
      expect_line "ok: the generator accepts TCP connections on $host port $port"
      expect_line "ok: port $upload_port is free for the upload server"
      expect_line "ok: library $library: $user can write it"
      expect_line "ok: preference file $preferences: not there yet; $user can make it in $home"
      wait "$peer_pid" || true
      grep -qx reset "$work/peer-$port.log" ||
        fail "the generator's connection did not end with a reset, so it could be taken for an empty waveform"
      ;;
    refusing)
      generator_on_loopback
      run_check
      expect_status 1
      expect_line "ok: $host is reached through lo from $host"
      expect_line_like "FAIL: $host port $port refused the connection: .*"
      expect_line "ok: library $library: not there yet; $user can make it in $home"
      ;;
    silent)
      generator_on_loopback
      start_peer hold "$host" "$port"
      mkdir -p "$(dirname "$preferences")" && echo '{"neg": true}' > "$preferences"
      run_check
      expect_status 1
      expect_line_like "FAIL: no answer from $host port $port within 3 s: .*"
      expect_line "ok: preference file $preferences: $user can write it"
      ;;
    unreachable)
      run_check
      expect_status 1
      expect_line_like "FAIL: no route to $host (Network is unreachable): .*"
      expect_line "FAIL: no TCP connection to $host port $port: Network is unreachable"
      expect_line "ok: port $upload_port is free for the upload server"
      ;;
    port-taken)
      generator_on_loopback
      start_peer listen "$host" "$port"
      start_peer listen 0.0.0.0 "$upload_port"
      run_check --as-root
      expect_status 1
      expect_line "FAIL: port $upload_port is taken by $(cat "/proc/$peer_pid/comm") (pid $peer_pid), so the upload server cannot start"
      expect_line "ok: the generator accepts TCP connections on $host port $port"
      # The generator's stand-in took its one connection; the port's holder is what counts here.
      run_check
      expect_status 1
      expect_line "FAIL: port $upload_port is taken by a process this user cannot see (run the check as root to name it)"
      ;;
    port-held-by-the-program)
      generator_on_loopback
      start_peer listen "$host" "$port"
      # Any program started under the program's name holds the port as the program would.
      ln -s "$python" "$work/$program_name"
      start_peer listen 127.0.0.1 "$upload_port" "$work/$program_name"
      # Only root may name the holder; the files then fail for want of the kiosk user alone.
      run_check --as-root
      expect_status 1
      expect_line "ok: port $upload_port is taken by $program_name (pid $peer_pid): the upload server is running"
      expect_failures 1
      expect_line "$no_kiosk_user_line"
      ;;
    read-only-disk)
      generator_on_loopback
      start_peer listen "$host" "$port"
      mkdir -p "$library"
      mount --bind "$home" "$home"
      mounts+=("$home")
      mount -o remount,bind,ro "$home"
      run_check
      expect_status 1
      expect_line "FAIL: library $library: $user cannot write in $library (Read-only file system)"
      expect_line "FAIL: preference file $preferences: $user cannot write in $home (Read-only file system)"
      ;;
    root-without-kiosk-user)
      generator_on_loopback
      start_peer listen "$host" "$port"
      mkdir -p "$library"
      run_check --as-root
      expect_status 1
      expect_lines 4
      expect_line "ok: the generator accepts TCP connections on $host port $port"
      expect_line "$no_kiosk_user_line"
      ;;
    *)
      echo "unknown case $name"
      exit 2
      ;;
  esac
  echo "$name: as expected"
  sed 's/^/    /' "$work/out"
}

if [ -n "$case_name" ]; then
  enter_private_network --mount "$script" "" --case "$case_name" "$check" "$source"
  run_case "$case_name"
  exit 0
fi

# Run as root, the check becomes the kiosk user when there is one, which a namespace that maps
# only root cannot do; without one it must fail.
if getent passwd "$kiosk_user" > /dev/null; then
  echo "this machine has the kiosk user $kiosk_user: the check would switch to it, so these cases cannot run here"
  exit 77
fi

for name in listening refusing silent unreachable port-taken port-held-by-the-program read-only-disk \
  root-without-kiosk-user; do
  bash "$script" --case "$name" "$check" "$source"
done
