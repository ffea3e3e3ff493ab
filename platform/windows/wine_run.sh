#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, as CTest's emulator: in the build's Wine prefix,
# with the Qt kit's DLLs, plugins and QML modules and the mingw run-time found from their folders.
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

# Qt Test hands its report to the debugger channel when it takes Wine's standard output for a
# console; a report file, shown afterwards (also when CTest stops the test), reaches CTest.
program=$1
shift
case "$(basename "$program")" in
  tst_*.exe) ;;
  *) exec /usr/lib/wine/wine64 "$program" "${platform[@]}" "$@" ;;
esac
report=$(mktemp)
trap 'cat "$report"; rm -f "$report"' EXIT
trap 'exit 143' TERM INT
/usr/lib/wine/wine64 "$program" "${platform[@]}" -o "$report,txt" "$@"
