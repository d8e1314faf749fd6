#!/usr/bin/env bash
# The patrol's tick cost and the time from a watched tab to its bust, on a throw-away desktop
# with a real Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/desktop-session "${BUILD:-build}/patrol_bench"
