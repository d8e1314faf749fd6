#!/usr/bin/env bash
# Reading and writing config.json (see bench/config_store.cpp).
set -euo pipefail
"${BUILD:-build}/config_bench"
