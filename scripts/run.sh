#!/usr/bin/env bash
# Runs the monitor on this desktop: installs what is missing, builds the program alone (the
# tests are built by scripts/test.sh), and runs it. When nothing listens on 127.0.0.1:1883 it
# starts a local mosquitto there for this session and stops it afterwards.
# Arguments go to the monitor (e.g. a folder for its settings file).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: run this from a desktop session (or under xvfb-run)." >&2
  exit 1
fi

scripts/install-deps.sh --program
scripts/build.sh Ostrela

broker_pid=""
if ! (exec 3<>/dev/tcp/127.0.0.1/1883) 2>/dev/null; then
  mosquitto -p 1883 >/dev/null 2>&1 &
  broker_pid=$!
  trap 'kill "$broker_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    (exec 3<>/dev/tcp/127.0.0.1/1883) 2>/dev/null && break
    sleep 0.1
  done
fi

build/Ostrela/Ostrela "$@"
