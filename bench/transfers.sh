#!/usr/bin/env bash
# Transfer throughput of the real backend against the test server on loopback, beside
# OpenSSH's sftp (its default cipher) and lftp's mirror with 16 files at once over sftp,
# both against an sshd started here on a loopback port with throw-away keys: a 1 GiB file
# down and up, and a tree of 10,000 files of 1-16 KiB down and up. Every figure is a whole
# process, from its start to its exit, connection and sign-in included (ours signs in as a
# returning user: the enrollment of first contact is done once beforehand, untimed), and
# every ratio is of two figures of this one run; above 1 means we are faster. Every file
# and tree that arrives is compared with its source. Also prints each client's CPU seconds
# (its child processes included: sftp's and lftp's ssh) per GiB and per 1,000 files, our
# client's peak memory, and the test server's CPU seconds per GiB (the sending side of a
# download). lftp is installed when missing. Everything it starts it stops, and everything
# it writes lives in one temporary folder. The machine should be otherwise idle; take
# figures from several runs.
#
#   bench/transfers.sh [big|tree]   (both by default; BUILD_DIR overrides the build
#                                    folder, default build-bench, a Release build)
set -euo pipefail
parts=${1:-all}
big() { [ "$parts" = all ] || [ "$parts" = big ]; }
tree() { [ "$parts" = all ] || [ "$parts" = tree ]; }

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/peers.sh"
build=${BUILD_DIR:-$root/build-bench}
tree && need_packages lftp
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" orvexa-test-server bench_transfer_client >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  [ -f "$work/client.log" ] && cat "$work/client.log" >&2
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work"/{src,served,state,down,certs}
echo "preparing data..." >&2
if big; then head -c $((1 << 30)) /dev/urandom >"$work/src/big.bin"; cp "$work/src/big.bin" "$work/served/big.bin"; fi
tree && make_tree "$work/src/tree" && cp -r "$work/src/tree" "$work/served/tree"

recycle_memory() { head -c $((1 << 30)) /dev/zero >"$work/scratch"; rm -f "$work/scratch"; }
same_file() { cmp -s "$1" "$2" || { echo "$3: the file differs" >&2; exit 1; }; }
same_tree() { diff -r -q "$1" "$2" >/dev/null || { echo "$3: the tree differs" >&2; exit 1; }; }

# ---- the test server and our client ----
"$build/tools/test-server/orvexa-test-server" --serve "$work/served" --state "$work/state" \
  --user bench:bench-password --port 0 >"$work/server.log" 2>&1 &
server_pid=$!
pids+=($server_pid)
for _ in $(seq 100); do grep -q "listening on" "$work/server.log" && break; sleep 0.1; done
address=$(sed -n 's/^listening on //p' "$work/server.log")
[ -n "$address" ] || { echo "the test server did not start" >&2; cat "$work/server.log" >&2; exit 1; }
served=$(cd "$work/served" && pwd -P)

server_cpu() {  # the test server's CPU seconds so far
  python3 -c "import os; f = open('/proc/$server_pid/stat').read().rsplit(')', 1)[1].split(); print((int(f[11]) + int(f[12])) / os.sysconf('SC_CLK_TCK'))"
}
client() {  # op remote local [dir] -> what timed prints
  timed "$build/bench/bench_transfer_client" "$address" bench bench-password "$work/certs" "$@" 2>>"$work/client.log"
}
# First contact: trust and enroll once, so every timed run signs in as a returning user.
"$build/bench/bench_transfer_client" "$address" bench bench-password "$work/certs" sign-in >/dev/null 2>>"$work/client.log"

if big; then
echo "orvexa: 1 GiB down..." >&2
s0=$(server_cpu)
recycle_memory
read -r o_down o_down_cpu o_down_rss <<<"$(client download "$served/big.bin" "$work/down/big.bin")"
srv_down_cpu=$(python3 -c "print($(server_cpu) - $s0)")
same_file "$work/down/big.bin" "$work/src/big.bin" "orvexa download"
rm -f "$work/down/big.bin"
echo "orvexa: 1 GiB up..." >&2
s0=$(server_cpu)
recycle_memory
read -r o_up o_up_cpu o_up_rss <<<"$(client upload "$served/up.bin" "$work/src/big.bin")"
srv_up_cpu=$(python3 -c "print($(server_cpu) - $s0)")
same_file "$work/served/up.bin" "$work/src/big.bin" "orvexa upload"
rm -f "$work/served/up.bin"
fi
if tree; then
echo "orvexa: tree down..." >&2
read -r o_tdown o_tdown_cpu _ <<<"$(client download "$served/tree" "$work/down/tree" dir)"
same_tree "$work/down/tree" "$work/src/tree" "orvexa tree download"
rm -rf "$work/down/tree"
echo "orvexa: tree up..." >&2
read -r o_tup o_tup_cpu _ <<<"$(client upload "$served/tree-up" "$work/src/tree")"
same_tree "$work/served/tree-up" "$work/src/tree" "orvexa tree upload"
rm -rf "$work/served/tree-up"
fi

# ---- sshd, sftp and lftp ----
start_sshd 127.0.0.1
if big; then
echo "sftp: 1 GiB down..." >&2
recycle_memory
read -r s_down _ _ <<<"$(sftp_run "get $served/big.bin $work/down/big.bin")"
same_file "$work/down/big.bin" "$work/src/big.bin" "sftp download"
rm -f "$work/down/big.bin"
echo "sftp: 1 GiB up..." >&2
recycle_memory
read -r s_up _ _ <<<"$(sftp_run "put $work/src/big.bin $served/up.bin")"
same_file "$work/served/up.bin" "$work/src/big.bin" "sftp upload"
rm -f "$work/served/up.bin"
fi
if tree; then
echo "sftp: tree down..." >&2
read -r s_tdown s_tdown_cpu _ <<<"$(sftp_run "get -r $served/tree $work/down/tree")"
same_tree "$work/down/tree" "$work/src/tree" "sftp tree download"
rm -rf "$work/down/tree"
echo "sftp: tree up..." >&2
read -r s_tup s_tup_cpu _ <<<"$(sftp_run "put -r $work/src/tree $served/tree-up")"
same_tree "$work/served/tree-up" "$work/src/tree" "sftp tree upload"
rm -rf "$work/served/tree-up"
echo "lftp: tree down..." >&2
read -r l_tdown l_tdown_cpu _ <<<"$(lftp_mirror down "$served/tree" "$work/down/tree")"
same_tree "$work/down/tree" "$work/src/tree" "lftp tree download"
rm -rf "$work/down/tree"
echo "lftp: tree up..." >&2
read -r l_tup l_tup_cpu _ <<<"$(lftp_mirror up "$work/src/tree" "$served/tree-up")"
same_tree "$work/served/tree-up" "$work/src/tree" "lftp tree upload"
rm -rf "$work/served/tree-up"
fi

gib=$((1 << 30))
per() { python3 -c "print(f'{$1 / $2:.2f}')"; }
echo
if big; then
printf '%-24s %12s %12s %8s\n' "" "orvexa" "sftp" "ratio"
printf '%-24s %7s MB/s %7s MB/s %7sx\n' "1 GiB download" "$(mbps $gib "$o_down")" "$(mbps $gib "$s_down")" "$(ratio "$s_down" "$o_down")"
printf '%-24s %7s MB/s %7s MB/s %7sx\n' "1 GiB upload" "$(mbps $gib "$o_up")" "$(mbps $gib "$s_up")" "$(ratio "$s_up" "$o_up")"
fi
if tree; then
printf '%-24s %9s %9s %9s %11s %11s\n' "" "orvexa" "sftp" "lftp" "vs sftp" "vs lftp"
printf '%-24s %8ss %8ss %8ss %10sx %10sx\n' "10,000 files download" "$o_tdown" "$s_tdown" "$l_tdown" \
  "$(ratio "$s_tdown" "$o_tdown")" "$(ratio "$l_tdown" "$o_tdown")"
printf '%-24s %8ss %8ss %8ss %10sx %10sx\n' "10,000 files upload" "$o_tup" "$s_tup" "$l_tup" \
  "$(ratio "$s_tup" "$o_tup")" "$(ratio "$l_tup" "$o_tup")"
echo
echo "client CPU seconds per 1,000 files (orvexa / sftp / lftp):" \
  "download $(per "$o_tdown_cpu" 10) / $(per "$s_tdown_cpu" 10) / $(per "$l_tdown_cpu" 10)," \
  "upload $(per "$o_tup_cpu" 10) / $(per "$s_tup_cpu" 10) / $(per "$l_tup_cpu" 10)"
fi
if big; then
echo "client CPU seconds per GiB: download $(per "$o_down_cpu" 1), upload $(per "$o_up_cpu" 1)"
echo "client peak memory: download $((o_down_rss / 1024)) MiB, upload $((o_up_rss / 1024)) MiB"
echo "test server CPU seconds per GiB (sign-in included): download $(per "$srv_down_cpu" 1), upload $(per "$srv_up_cpu" 1)"
fi
