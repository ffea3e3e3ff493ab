#!/usr/bin/env bash
# The board's package under a real systemd: a Debian 12 container booted with systemd-nspawn on a
# private network, an overlay on a cached root that holds the package's dependencies. Inside it,
# driven from outside through nsenter: the package installs and its service starts at the next
# boot as the kiosk user (offscreen, there being no display), serves the upload page, stores an
# upload in the library and logs it to the journal, is started again after kill -9, stops on
# removal keeping the library, and a reinstall keeps the library and the preference file. The
# unit's confinement is rated by systemd-analyze inside, with the drop-in in force.
# Usage: test_service.sh PACKAGE_FOLDER CACHED_ROOT
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/../../lib/harness.sh"
packages=("$1"/*.deb)
cached_root=$(realpath -m "$2")
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || fail "no single .deb in $1"
package=${packages[0]}
highest_exposure=3.0
[ "$(id -u)" = 0 ] || fail "the container needs root (overlay mount, systemd-nspawn)"

started=$(date +%s)
# The package's dependencies, without versions or alternatives, are installed into the cached
# root (once); the package itself only inside the container.
mapfile -t dependencies < <(dpkg-deb --field "$package" Depends | tr ',' '\n' |
  sed 's/|.*//; s/(.*)//; s/[[:space:]]//g' | grep -v '^$')
bash "$here/container_root.sh" "$cached_root" "${dependencies[@]}"
echo "container root ready after $(( $(date +%s) - started )) s"

# On a disk, not in memory: the overlay's upper layer takes the installation.
make_scratch /var/tmp
root="$work/root"
mkdir -p "$work/upper" "$work/overlay-work" "$root"
mount -t overlay overlay -o "lowerdir=$cached_root,upperdir=$work/upper,workdir=$work/overlay-work" "$root"
mounts+=("$root")
nspawn=""
leader=""

# A failure shows, besides the logs, the service's state and journal while the container runs.
show_more() {
  if [ -n "$leader" ] && kill -0 "$leader" 2>/dev/null; then
    echo "--- systemctl status vemradyne"
    inside systemctl status --no-pager vemradyne || true
    echo "--- journalctl -u vemradyne"
    inside journalctl --no-pager -u vemradyne | tail -n 40 || true
  fi
}

# A command inside the running container: its namespaces and its root.
inside() {
  nsenter --target "$leader" --mount --uts --ipc --net --pid --root --wd -- "$@"
}

# Boots the container in the background and waits until its systemd has finished starting up.
boot() {
  systemd-nspawn --quiet --register=no --keep-unit --private-network --directory="$root" --boot \
    > "$work/console.log" 2>&1 < /dev/null &
  nspawn=$!
  pids+=("$nspawn")
  leader=""
  for _ in $(seq 300); do
    leader=$(pgrep -P "$nspawn" -x systemd || true)
    [ -n "$leader" ] && break
    sleep 0.1
  done
  [ -n "$leader" ] || fail "the container's systemd did not start"
  wait_until 300 inside test -S /run/systemd/private || fail "the container's systemd does not answer"
  local state
  state=$(inside timeout 120 systemctl is-system-running --wait || true)
  case "$state" in
    running|degraded) ;;
    *) fail "the container did not finish booting: $state" ;;
  esac
  [ "$state" = running ] || inside systemctl --failed --no-pager
}

# Powers the container off and waits for systemd-nspawn to end.
power_off() {
  inside systemctl poweroff || true
  for _ in $(seq 300); do still_running "$nspawn" || break; sleep 0.1; done
  ! still_running "$nspawn" || fail "the container did not power off"
  wait "$nspawn" || true
  nspawn=""
  leader=""
}

main_pid() { inside systemctl show --property=MainPID --value vemradyne; }
serving() { inside curl -sf -o /dev/null http://127.0.0.1:8080/; }
library=/var/lib/vemradyne/Documents/.vemra.data
preferences=/var/lib/vemradyne/.local/share/vemradyne/preferences.json

# The container has no display and no console on tty1: the program draws offscreen there.
mkdir -p "$root/etc/systemd/system/vemradyne.service.d"
cat > "$root/etc/systemd/system/vemradyne.service.d/container.conf" <<'DROPIN'
[Service]
Environment=QT_QPA_PLATFORM=offscreen
StandardInput=null
DROPIN
cp "$package" "$root/root/vemradyne.deb"
head -c 100000 /dev/urandom > "$root/root/wave.bin"

boot
booted=$(date +%s)
inside dpkg -i /root/vemradyne.deb > "$work/install.log" 2>&1 || fail "dpkg -i failed"
inside systemctl is-enabled vemradyne > /dev/null || fail "the service is not enabled after installation"
power_off

boot
echo "booted twice, the package installed, in $(( $(date +%s) - booted )) s"
wait_until 300 serving || fail "the service does not serve the upload page after boot"
pid=$(main_pid)
[ "$(inside ps -o user= -p "$pid")" = vemradyne ] || fail "the program runs as $(inside ps -o user= -p "$pid"), not vemradyne"
[ "$(inside ps -o comm= -p "$pid")" = vemradyne ] || fail "the service's main process is $(inside ps -o comm= -p "$pid")"
echo "at boot: the service runs the program (pid $pid) as vemradyne and serves the upload page"

reply=$(inside curl -sf -F "file=@/root/wave.bin" http://127.0.0.1:8080/upload) || fail "the upload failed"
[ "$reply" = "File uploaded: wave.bin" ] || fail "the upload's answer was \"$reply\""
cmp "$root/root/wave.bin" "$root$library/wave.bin" || fail "the library does not hold the uploaded file"
wait_until 50 sh -c "nsenter --target $leader --mount --pid --root -- journalctl --no-pager -u vemradyne | grep -q 'POST .*/upload$'" ||
  fail "no access line for the upload in the journal"
echo "an upload is stored in $library and its access line is in the journal"

inside vemradyne-check > "$work/check.log" 2>&1 || true
grep -qxF "ok: port 8080 is taken by vemradyne (pid $pid): the upload server is running" "$work/check.log" &&
  grep -qxF "ok: library $library: vemradyne can write it" "$work/check.log" ||
  fail "the check command, run as root, did not check as the kiosk user"
echo "the check command, run as root, looks at the kiosk user's files as that user"

inside kill -9 "$pid"
wait_until 150 sh -c "[ \"\$(nsenter --target $leader --mount --pid --root -- systemctl show --property=MainPID --value vemradyne)\" != $pid ]" ||
  fail "systemd did not start the program again after kill -9"
wait_until 300 serving || fail "the program started again does not serve"
echo "after kill -9 of pid $pid, systemd started it again (pid $(main_pid)) and it serves"

inside install -d -o vemradyne -g vemradyne "$(dirname "$preferences")"
echo '{"neg": true}' > "$root$preferences"
inside chown vemradyne:vemradyne "$preferences"
inside apt-get remove -y vemradyne > "$work/remove.log" 2>&1 || fail "apt-get remove failed"
! inside systemctl is-active vemradyne > /dev/null || fail "the service still runs after removal"
cmp "$root/root/wave.bin" "$root$library/wave.bin" || fail "removal did not keep the library"
inside dpkg -i /root/vemradyne.deb > "$work/install.log" 2>&1 || fail "the reinstall failed"
cmp "$root/root/wave.bin" "$root$library/wave.bin" || fail "the reinstall did not keep the library"
[ "$(cat "$root$preferences")" = '{"neg": true}' ] || fail "the reinstall did not keep the preference file"
wait_until 300 serving || fail "the reinstalled service does not serve"
echo "apt-get remove stops the service and keeps the library; a reinstall keeps library and preference file"

inside systemd-analyze security --no-pager vemradyne > "$work/security.log" 2>&1 || true
exposure=$(sed -n 's/.*Overall exposure level for vemradyne.service: \([0-9.]*\).*/\1/p' "$work/security.log")
[ -n "$exposure" ] || fail "systemd-analyze rated nothing"
awk -v e="$exposure" -v h="$highest_exposure" 'BEGIN { exit !(e <= h) }' ||
  { grep '✗' "$work/security.log"; fail "the unit's exposure is $exposure, above $highest_exposure"; }
echo "the unit's exposure, as systemd-analyze rates it in the container: $exposure (at most $highest_exposure)"
power_off
echo "all in $(( $(date +%s) - started )) s"
