#!/usr/bin/env bash
# Compiles everything with clang into build-clang/, so that code only GCC accepts
# is caught; runs no test. Without optimisation or debug information, as only
# whether it compiles matters here.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-clang -j"$(nproc)"
