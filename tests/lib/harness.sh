# Shared by the scripts that drive the built program as a user would (tests and benchmarks):
# the generator's address as the program has it built in, private namespaces, a scratch folder
# whose processes and mounts end with the script, a failure that shows every log, waits that end
# at a deadline (for a command, a log line, a port, a page, a window), a home of the script's own
# and an X server. Sourced into bash; nothing runs on its own.

# Sets generator_host and generator_port as link/generator_endpoint.h under SOURCE_DIR defines
# them.
read_generator_address() {
  local header=$1/link/generator_endpoint.h
  generator_host=$(sed -n 's/.*generatorHost\[\] = "\([0-9.]*\)".*/\1/p' "$header")
  generator_port=$(sed -n 's/.*generatorPort = \([0-9]*\);.*/\1/p' "$header")
  [ -n "$generator_host" ] && [ -n "$generator_port" ] ||
    { echo "no generator address in $header"; exit 1; }
}

# Runs SCRIPT again with ARGS in a private network namespace (unshare -rn), and with --mount in a
# mount namespace of its own as well, unless it runs in them already; there, brings its loopback
# up and puts ADDRESS on it ("" for none), so that whatever the script serves or reaches meets
# nothing of this machine's, and whatever it mounts is gone with it.
# Usage: enter_private_network [--mount] SCRIPT ADDRESS ARGS...
enter_private_network() {
  local kinds=(--net)
  [ "$1" != --mount ] || { kinds+=(--mount); shift; }
  local script=$1 address=$2
  shift 2
  if ! inside_private_network "$script"; then
    VEM_PRIVATE_NETWORK=$script exec unshare --map-root-user "${kinds[@]}" bash "$script" "$@"
  fi
  ip link set lo up
  [ -z "$address" ] || ip addr add "$address/32" dev lo
}
# Whether SCRIPT runs in the namespaces enter_private_network made for it: what it must do with
# this machine's network (fetching packages) comes before.
inside_private_network() { [ "${VEM_PRIVATE_NETWORK:-}" = "$1" ]; }

# Makes the scratch folder $work (under BASE when given) and the lists pids and mounts: when the
# script ends, every process put in pids is sent SIGTERM (and SIGKILL if it has not ended 10 s
# later), then every path put in mounts is unmounted, newest first, and the folder removed. A
# script with more to stop defines stop_more, which runs after SIGTERM and before the waits.
make_scratch() {
  work=$(mktemp -d ${1:+-p "$1"})
  pids=()
  mounts=()
  trap end_scratch EXIT
}
end_scratch() {
  local pid i
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if declare -F stop_more > /dev/null; then stop_more; fi
  local deadline=$((SECONDS + 10))
  for pid in "${pids[@]}"; do
    while still_running "$pid" && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount -R "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}

# Whether process PID runs: there, and not a zombie waiting to be reaped.
still_running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat:0:1}" != Z ]
}

# Ends the script as failed, showing every log in the scratch folder, then what show_more shows
# when the script defines it.
fail() {
  echo "FAIL: $*"
  local log
  for log in "${work:-/nonexistent}"/*.log; do
    [ -e "$log" ] && { echo "--- $(basename "$log")"; cat "$log"; }
  done
  if declare -F show_more > /dev/null; then show_more; fi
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

# Prints what `sed -n EXPRESSION FILE` prints first, waiting up to SECONDS for it: the port a
# process says it listens on, for one.
# Usage: wait_for_line SECONDS FILE EXPRESSION
wait_for_line() {
  local deadline=$((SECONDS + $1)) file=$2 expression=$3 found
  while :; do
    found=$(sed -n "$expression" "$file" 2>/dev/null | head -n 1)
    [ -z "$found" ] || { echo "$found"; return 0; }
    [ $SECONDS -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# Waits up to SECONDS until a TCP socket listens on PORT, without connecting to it (a receiver
# may take only one client).
wait_for_port() {
  local deadline=$((SECONDS + $1)) port=$2
  until [ -n "$(ss -Hltn "sport = :$port")" ]; do
    [ $SECONDS -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# Waits up to SECONDS until GET URL is answered, and gives up at once when the process PID, if
# given, has ended.
# Usage: wait_for_page SECONDS URL [PID]
wait_for_page() {
  local deadline=$((SECONDS + $1)) url=$2 pid=${3:-}
  until curl --noproxy '*' -s -o /dev/null --max-time 2 "$url"; do
    [ -z "$pid" ] || still_running "$pid" || return 1
    [ $SECONDS -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Prints the id of the program's shown window on $DISPLAY, waiting up to SECONDS for it. A search
# walks every window, and xdotool fails when one of them goes away meanwhile (Wine makes and drops
# some while a program starts), or, now and then under Wine, waits for an answer that never comes:
# a search that failed or took longer than 10 s is made again. Without the window, the windows
# there are listed in windows.log, which a failure shows.
program_window() {
  local deadline=$((SECONDS + $1)) found
  while [ $SECONDS -lt "$deadline" ]; do
    found=$(timeout 10 xdotool search --onlyvisible --name '^Vemradyne$' 2>/dev/null |
      head -n 1) || true
    [ -z "$found" ] || { echo "$found"; return 0; }
    sleep 0.2
  done
  xwininfo -root -tree > "$work/windows.log" 2>&1 || true
  return 1
}

# Whether the stand-in generator that logs to LOG has taken COUNT connections, or has recorded
# COUNT streams whole.
# Usage: connections_taken LOG COUNT; streams_recorded LOG COUNT
connections_taken() { [ "$(grep -c '^connection [0-9]* taken' "$1")" -ge "$2" ]; }
streams_recorded() { [ "$(grep -c '^stream [0-9]*:' "$1")" -ge "$2" ]; }

# Clicks at X,Y in the program's window $window until the stand-in generator that logs to LOG has
# taken COUNT connections. A click is made again only while no connection came of it (the first
# ones may land before the library's scan has listed the cards), never once one did, so that a
# delivery that takes long on a busy machine is not tapped twice.
# Usage: click_until_taken LOG X Y COUNT
click_until_taken() {
  local log=$1 x=$2 y=$3 count=$4
  for _ in $(seq 30); do
    xdotool mousemove --window "$window" "$x" "$y" click 1
    wait_until 50 connections_taken "$log" "$count" && return 0
  done
  return 1
}
# The same, then waits for that connection's stream to be recorded whole; the wait only bounds a
# hang.
# Usage: click_until_recorded LOG X Y COUNT
click_until_recorded() {
  click_until_taken "$@" && wait_until 1200 streams_recorded "$1" "$4"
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
