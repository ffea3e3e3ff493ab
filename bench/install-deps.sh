#!/usr/bin/env bash
# Installs what the benchmarks need and is still missing. Their reference tools (socat) are in
# the project's own list, so that list serves them too.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
