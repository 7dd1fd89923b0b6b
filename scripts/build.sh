#!/usr/bin/env bash
# Configures and builds into build/, in parallel: everything, or only the targets given
# (e.g. scripts/build.sh Ostrela).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" ${1:+--target "$@"}
