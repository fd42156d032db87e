# The set-up both window CPU benchmarks share; sourced with the benchmark's own arguments.
# Names the program (the first argument, else the build's), runs the benchmark again under a
# virtual display when it is not under one, gives the program a scratch home so no real
# settings or profiles are touched, and reads a process's CPU time.
top=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-${ORVEXA_BUILD_DIR:-$top/build}/client/orvexa}
if [ -z "${ORVEXA_BENCH_UNDER_XVFB:-}" ]; then
  export ORVEXA_BENCH_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$binary"
fi
[ -x "$binary" ] || { echo "$(basename "$0" .sh): no program at $binary" >&2; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
ticks=$(getconf CLK_TCK)

cpu_ticks() {  # user + system clock ticks of process $1 so far
  awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null
}
