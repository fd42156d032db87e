#!/usr/bin/env bash
# Idle cost of the window: starts the program on a virtual display, lets start-up finish,
# then measures the CPU seconds it uses while it sits untouched for 10 s (goal: under 0.1 s).
#   bench/idle_cpu.sh [path-to-orvexa]
set -euo pipefail
settle=${IDLE_SETTLE_SECONDS:-3}
idle=${IDLE_SECONDS:-10}
# shellcheck source=bench/window_process.sh
. "$(dirname "$0")/window_process.sh"

HOME=$home "$binary" >/dev/null 2>&1 &
pid=$!
cpu_seconds() { awk -v n="$(cpu_ticks "$pid")" -v t="$ticks" 'BEGIN { printf "%.3f", n / t }'; }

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
