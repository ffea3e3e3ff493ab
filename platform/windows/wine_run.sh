#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, as CTest's emulator: in the build's Wine prefix,
# with the Qt kit's DLLs, plugins and QML modules and the mingw run-time found from their folders.
# A test program (tst_*.exe, or any program when VEM_WINE_LAST_LINE names its last line) is
# watched: once it has said its last, its process has a while to go, and one that stays is ended
# and fails the run with a line that says so. The prefix's Wine server is the caller's to end.
# Usage: wine_run.sh PREFIX KIT PROGRAM [ARGUMENT...]   (KIT may be empty: a program without Qt)
set -euo pipefail
export WINEPREFIX=$1
kit=$2
shift 2

# No debug channels and no offer to install Mono or Gecko.
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
runtime="/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib"
# Wine hands no QT_ variable of Linux to a Windows program: the kit's plugins are found beside its
# DLLs, the platform is named on the command line and the scene graph by its older name.
if [ -n "$kit" ]; then
  export WINEPATH="$kit/bin;$runtime" QML2_IMPORT_PATH="$kit/qml"
else
  export WINEPATH="$runtime"
fi
platform=()
[ -z "${QT_QPA_PLATFORM:-}" ] || platform=(-platform "$QT_QPA_PLATFORM")
[ -z "${QT_QUICK_BACKEND:-}" ] || export QMLSCENE_DEVICE=$QT_QUICK_BACKEND

program=$1
shift
# Qt Test hands its report to the debugger channel when it takes Wine's standard output for a
# console; a report file reaches CTest, shown afterwards (also when CTest stops the test). Its
# last line is Qt Test's own. What the program prints goes to a file too, not to CTest's pipe,
# which a Wine server started by the program would hold open after it.
last_line=${VEM_WINE_LAST_LINE:-}
report=
arguments=("${platform[@]}")
if [[ "$(basename "$program")" == tst_*.exe ]]; then
  report=$(mktemp)
  arguments+=(-o "$report,txt")
  last_line='^\*+ Finished testing of '
fi
arguments+=("$@")
[ -n "$last_line" ] || exec /usr/lib/wine/wine64 "$program" "${arguments[@]}"
console=$(mktemp)
watched=${report:-$console}

# How long a program that has said its last may take to go: a generous bound on its ending, which
# takes it a second at most. Seen when the Wine server went away under running tests: the
# program's threads then waited on their pipes for ever.
grace_seconds=30
pid=
running() {
  local stat
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat:0:1}" != Z ]
}
end_program() {
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do running || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}
trap 'end_program; cat $report "$console"; rm -f $report "$console"' EXIT
trap 'exit 143' TERM INT
/usr/lib/wine/wine64 "$program" "${arguments[@]}" > "$console" 2>&1 &
pid=$!
said_last=
while running; do
  if [ -z "$said_last" ] && grep -qE "$last_line" "$watched"; then
    said_last=$SECONDS
  elif [ -n "$said_last" ] && [ $((SECONDS - said_last)) -ge $grace_seconds ]; then
    end_program
    wait "$pid" 2>/dev/null || true
    pid=
    echo "FAIL: $(basename "$program") said its last, but its process stayed $grace_seconds s" \
      "more under Wine: ended by $(basename "$0")" >> "$console"
    exit 1
  fi
  sleep 0.2
done
status=0
wait "$pid" || status=$?
pid=
exit $status
