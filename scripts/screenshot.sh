#!/usr/bin/env bash
# Takes a picture of the monitor as a user sees it, on a private virtual screen
# with a private broker:
#
#   scripts/screenshot.sh OUT.png [--tray] [-- PAYLOAD...]
#
# --tray   runs a notification area (trayer) at the top right, so the tray icon shows.
# PAYLOAD  robot requests published to "server/sendMessage" once the monitor has
#          subscribed, e.g. '{"id":"1","timestamp":"t","correlationId":"c",
#          "request":{"title":"guide:start:Kim","content":"hello"}}'
#
# The monitor is build/Ostrela/Ostrela unless OSTRELA names another executable.
# Everything started here is stopped again when the script ends.
set -euo pipefail

usage() { echo "usage: $0 OUT.png [--tray] [-- PAYLOAD...]" >&2; exit 2; }

if [ $# -lt 1 ] || [[ "$1" == -* ]]; then usage; fi
out=$(realpath -m -- "$1")
shift
tray=false
payloads=()
while [ $# -gt 0 ]; do
  case "$1" in
    --tray) tray=true; shift ;;
    --) shift; payloads=("$@"); break ;;
    *) usage ;;
  esac
done

cd "$(dirname "$0")/.."
program=$(realpath -m -- "${OSTRELA:-build/Ostrela/Ostrela}")
[ -x "$program" ] || { echo "$program is missing: run scripts/build.sh first." >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# wait_for SECONDS WHAT COMMAND...: runs COMMAND every 0.1 s until it succeeds.
wait_for() {
  local tries=$(($1 * 10)) what=$2
  shift 2
  for ((; tries > 0; tries--)); do
    "$@" && return 0
    sleep 0.1
  done
  echo "Timed out waiting for $what." >&2
  for log in "$work"/*.log; do echo "--- $log" >&2; cat "$log" >&2; done
  exit 1
}

accepts() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# The virtual screen, on the first free display number.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 10 "the virtual screen" test -s "$work/display"
DISPLAY=":$(cat "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

if $tray; then
  trayer --edge top --align right --widthtype request --height 32 --transparent false \
    >"$work/trayer.log" 2>&1 &
  pids+=($!)
  wait_for 10 "the notification area" sh -c 'xwininfo -root -tree | grep -q "(\"panel\" \"trayer\")"'
fi

# The broker, on a free loopback port.
port=""
for _ in 1 2 3 4 5; do
  candidate=$((20000 + RANDOM % 40000))
  accepts "$candidate" && continue
  cat >"$work/mosquitto.conf" <<EOF
listener $candidate 127.0.0.1
allow_anonymous true
persistence false
user $(id -un)
log_dest file $work/mosquitto.log
log_type all
EOF
  mosquitto -c "$work/mosquitto.conf" >"$work/mosquitto-stderr.log" 2>&1 &
  broker=$!
  for _ in $(seq 50); do
    accepts "$candidate" && { port=$candidate; break; }
    kill -0 "$broker" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$port" ]; then pids+=("$broker"); break; fi
  kill "$broker" 2>/dev/null || true
  wait "$broker" 2>/dev/null || true
done
[ -n "$port" ] || { echo "Could not start mosquitto on a free port." >&2; exit 1; }

# Its own runtime folder, so a monitor already running for this user does not take over.
mkdir -m 700 "$work/runtime" "$work/settings"
export XDG_RUNTIME_DIR="$work/runtime"
printf '[RobotMqttService]\r\nip=127.0.0.1\r\nport=%d\r\n' "$port" >"$work/settings/Ostrela.ini"

"$program" "$work/settings" >"$work/ostrela.log" 2>&1 &
monitor=$!
pids+=("$monitor")
shown() {
  local id
  if ! kill -0 "$monitor" 2>/dev/null; then
    echo "The monitor ended before showing its window:" >&2
    cat "$work/ostrela.log" >&2
    exit 1
  fi
  id=$(xwininfo -root -tree | awk '/"Ostrela \(ver / { print $1; exit }')
  [ -n "$id" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable'
}
wait_for 10 "the monitor's window" shown

if [ ${#payloads[@]} -gt 0 ]; then
  wait_for 10 "the monitor to subscribe" grep -q 'Received SUBSCRIBE' "$work/mosquitto.log"
  for payload in "${payloads[@]}"; do
    mosquitto_pub -h 127.0.0.1 -p "$port" -q 1 -t server/sendMessage -m "$payload"
  done
fi

sleep 1.5
import -window root "$out"
echo "$out"
