#!/usr/bin/env bash
# Idle cost of the window: starts the program on a virtual display, lets start-up finish,
# then measures the CPU seconds it uses while it sits untouched for 10 s (goal: under 0.1 s).
#   bench/idle_cpu.sh [path-to-orvexa]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-${ORVEXA_BUILD_DIR:-$top/build}/client/orvexa}
settle=${IDLE_SETTLE_SECONDS:-3}
idle=${IDLE_SECONDS:-10}

if [ -z "${ORVEXA_IDLE_UNDER_XVFB:-}" ]; then
  export ORVEXA_IDLE_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$binary"
fi

# A home of its own, so no real settings or profiles are touched.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home "$binary" >/dev/null 2>&1 &
pid=$!

ticks=$(getconf CLK_TCK)
cpu_seconds() {  # user + system time of the process so far
  awk -v t="$ticks" '{ sub(/^.*\) /, ""); printf "%.3f", ($12 + $13) / t }' "/proc/$pid/stat"
}

sleep "$settle"
kill -0 "$pid" 2>/dev/null || { echo "idle_cpu: the program did not start" >&2; exit 1; }
start=$(cpu_seconds)
sleep "$idle"
end=$(cpu_seconds)
kill "$pid"
wait "$pid" 2>/dev/null || true

idle_cpu=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
echo "start-up CPU: ${start} s"
echo "idle CPU over ${idle} s: ${idle_cpu} s (goal < 0.1 s)"
awk -v x="$idle_cpu" 'BEGIN { exit !(x < 0.1) }' || { echo "idle_cpu: over the goal" >&2; exit 1; }
