#!/usr/bin/env bash
# The update check's cost while no answer comes: its first two attempts (6 s after start and
# 30 s later) in a network namespace with no network at all.
set -euo pipefail
cd "$(dirname "$0")/.."
exec unshare -rn "${BUILD:-build}/update_bench"
