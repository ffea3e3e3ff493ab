# Shared by the scripts that drive the built program as a user would (tests and benchmarks):
# the generator's address as the program has it built in, a private network namespace, a scratch
# folder whose processes end with the script, a failure that shows every log, a bounded wait, a
# home of the script's own and an X server. Sourced; nothing runs on its own.

# Sets generator_host and generator_port as link/generator_endpoint.h under SOURCE_DIR defines
# them.
read_generator_address() {
  local header=$1/link/generator_endpoint.h
  generator_host=$(sed -n 's/.*generatorHost\[\] = "\([0-9.]*\)".*/\1/p' "$header")
  generator_port=$(sed -n 's/.*generatorPort = \([0-9]*\);.*/\1/p' "$header")
  [ -n "$generator_host" ] && [ -n "$generator_port" ] ||
    { echo "no generator address in $header"; exit 1; }
}

# Runs SCRIPT again with ARGS in a private network namespace (unshare -rn), unless it runs in one
# already; there, brings its loopback up and puts ADDRESS on it ("" for none), so that whatever
# the script serves or reaches meets nothing of this machine's.
# Usage: enter_private_network SCRIPT ADDRESS ARGS...
enter_private_network() {
  local script=$1 address=$2
  shift 2
  if [ "${VEM_PRIVATE_NETWORK:-}" != "$script" ]; then
    VEM_PRIVATE_NETWORK=$script exec unshare --map-root-user --net bash "$script" "$@"
  fi
  ip link set lo up
  [ -z "$address" ] || ip addr add "$address/32" dev lo
}

# Makes the scratch folder $work (under BASE when given) and the list pids: every process put
# there is ended, and the folder removed, when the script ends. A script with more to stop
# defines stop_more, which runs after the kills and before the waits.
make_scratch() {
  work=$(mktemp -d ${1:+-p "$1"})
  pids=()
  trap end_scratch EXIT
}
end_scratch() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if declare -F stop_more > /dev/null; then stop_more; fi
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}

# Ends the script as failed, showing every log in the scratch folder.
fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do echo "--- $(basename "$log")"; cat "$log"; done
  exit 1
}

# Runs COMMAND every tenth of a second until it succeeds, at most TRIES times.
wait_until() {
  local tries=$1
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Prints the id of the program's shown window on $DISPLAY, waiting up to SECONDS for it. A search
# walks every window, and xdotool fails when one of them goes away meanwhile (Wine makes and drops
# some while a program starts): the search is then made again. Without it, the windows there
# are listed in windows.log, which a failure shows.
program_window() {
  local deadline=$((SECONDS + $1)) found
  while [ $SECONDS -lt "$deadline" ]; do
    found=$(xdotool search --onlyvisible --name '^Vemradyne$' 2>/dev/null | head -n 1) || true
    [ -z "$found" ] || { echo "$found"; return 0; }
    sleep 0.2
  done
  xwininfo -root -tree > "$work/windows.log" 2>&1 || true
  return 1
}

# A home and the XDG folders inside the scratch folder, so the program's library and preference
# are the script's own.
make_home() {
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
  export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

# An X server of the script's own, named in DISPLAY.
start_x_server() {
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
  pids+=($!)
  wait_until 100 test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(cat "$work/display")"
}
