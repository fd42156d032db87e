#!/usr/bin/env bash
# Start-up cost of the window: starts the program on a virtual display (Mesa's software GL)
# several times and reports the CPU seconds each run used until the sign-in page settled,
# that is until the process stopped using CPU for a while. Prints min, median and max.
#   bench/startup_cpu.sh [path-to-orvexa]
# STARTUP_RUNS (default 7) sets the number of runs; the font atlas's own share is
# BM_FontAtlasBuild in bench_frame.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-${ORVEXA_BUILD_DIR:-$top/build}/client/orvexa}
runs=${STARTUP_RUNS:-7}
quiet_ms=${STARTUP_QUIET_MS:-600}  # no CPU used for this long: settled

if [ -z "${ORVEXA_STARTUP_UNDER_XVFB:-}" ]; then
  export ORVEXA_STARTUP_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$binary"
fi
[ -x "$binary" ] || { echo "startup_cpu: no program at $binary" >&2; exit 1; }

# A home of its own, so no real settings or profiles are touched.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
ticks=$(getconf CLK_TCK)

cpu_ticks() {  # user + system clock ticks of the process so far
  awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null
}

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
