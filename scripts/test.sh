#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Extra arguments go to ctest (e.g. -L service).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
