#!/usr/bin/env bash
# Start-up cost of the window: starts the program on a virtual display (Mesa's software GL)
# several times and reports the CPU seconds each run used until the sign-in page settled,
# that is until the process stopped using CPU for a while. Prints min, median and max.
#   bench/startup_cpu.sh [path-to-orvexa]
# STARTUP_RUNS (default 7) sets the number of runs; the font atlas's own share is
# BM_FontAtlasBuild in bench_frame.
set -euo pipefail
runs=${STARTUP_RUNS:-7}
quiet_ms=${STARTUP_QUIET_MS:-600}  # no CPU used for this long: settled
# shellcheck source=bench/window_process.sh
. "$(dirname "$0")/window_process.sh"

one_run() {
  HOME=$home "$binary" >/dev/null 2>&1 &
  local pid=$! last=-1 still=0 now
  while :; do
    sleep 0.02
    now=$(cpu_ticks "$pid") || { echo "startup_cpu: the program ended during start-up" >&2; exit 1; }
    if [ "$now" = "$last" ]; then
      still=$((still + 20))
      [ "$still" -ge "$quiet_ms" ] && break
    else
      last=$now
      still=0
    fi
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v n="$last" -v t="$ticks" 'BEGIN { printf "%.3f\n", n / t }'
}

results=()
for _ in $(seq "$runs"); do results+=("$(one_run)"); done
printf '%s\n' "${results[@]}" | sort -n | awk '
  { v[NR] = $1 }
  END {
    median = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "start-up CPU to a settled sign-in page over %d runs: min %.3f s, median %.3f s, max %.3f s\n", NR, v[1], median, v[NR]
  }'
