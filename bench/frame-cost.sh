#!/usr/bin/env bash
# What one frame of a transparent web view costs WebKit on this machine, whatever it shows:
# composited with GL and not, for three sizes of view, on a throw-away desktop with a
# compositing manager. Where GL is a software rasteriser the program sets WebKit's painting
# the same way (layers painted on the CPU, two rasteriser threads); so does this.
set -euo pipefail
cd "$(dirname "$0")/.."
: "${WEBKIT_SKIA_ENABLE_CPU_RENDERING:=1}" "${LP_NUM_THREADS:=2}"
export WEBKIT_SKIA_ENABLE_CPU_RENDERING LP_NUM_THREADS
exec scripts/desktop-session "${BUILD:-build}/frame_cost_bench" "$@"
