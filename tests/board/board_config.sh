#!/usr/bin/env bash
# Sets up the board's new root (ROOT) the way a board is set up before our package comes: its
# disk, its name, a console on the serial port only, and the test's agent; the timers that would
# start maintenance in the middle of a test run are masked.
# Usage: board_config.sh ROOT   (mmdebstrap's customize hook)
set -euo pipefail
root=$1
echo "/dev/vda / ext4 rw,errors=remount-ro 0 0" > "$root/etc/fstab"
echo board > "$root/etc/hostname"
printf '127.0.0.1\tlocalhost\n127.0.1.1\tboard\n' > "$root/etc/hosts"
cat > "$root/etc/systemd/system/board-agent.service" <<'UNIT'
[Unit]
Description=The board test's agent: runs the commands the test sends over its serial channel
StartLimitIntervalSec=0

[Service]
ExecStart=/usr/local/sbin/board-agent /dev/virtio-ports/agent
Restart=always
RestartSec=1

[Install]
WantedBy=multi-user.target
UNIT
chmod 755 "$root/usr/local/sbin/board-agent"
chroot "$root" systemctl enable board-agent.service
chroot "$root" systemctl mask apt-daily.timer apt-daily-upgrade.timer e2scrub_all.timer \
  fstrim.timer man-db.timer dpkg-db-backup.timer systemd-tmpfiles-clean.timer
