#!/usr/bin/env bash
# Installs what the benchmarks need and is still missing. Their reference tools (socat) are in
# the project's own list, so that list serves them too.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# The upload server's references: wrk drives the request rate, nginx (one worker) is the rate to
# compare with and, with its WebDAV module (in nginx-light), the upload to compare with.
# Installed without starting nginx's own service: the benchmark runs its own.
server_references=()
for p in wrk nginx-light; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || server_references+=("$p")
done
if [ ${#server_references[@]} -gt 0 ]; then
  echo "Installing: ${server_references[*]}"
  sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
  no_service_start=/usr/sbin/policy-rc.d
  if [ ! -e "$no_service_start" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$no_service_start" > /dev/null
    $sudo chmod +x "$no_service_start"
    trap '$sudo rm -f "$no_service_start"' EXIT
  fi
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${server_references[@]}"
fi
