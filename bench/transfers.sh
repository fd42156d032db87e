#!/usr/bin/env bash
# Transfer throughput of the real backend against the test server on loopback, beside
# OpenSSH's sftp (its default cipher) against an sshd started here on a loopback port with
# throw-away keys: a 1 GiB file down and up, and a tree of 10,000 files of 1-16 KiB down
# and up. Prints each figure and the ratios, all measured in this one run; a ratio above 1
# means we are faster. Each sftp run includes its connection and authentication, so each
# of our times includes a sign-in (as a returning user: the enrollment of first contact is
# done once beforehand, untimed). Also prints the client's CPU seconds per GiB and its peak
# memory, and the test server's CPU seconds per GiB (the sending side of a download).
# Everything it starts it stops, and everything it writes lives in one temporary
# folder. The machine should be otherwise idle; take figures from several runs.
#
#   bench/transfers.sh [big|tree]   (both by default; BUILD_DIR overrides the build
#                                    folder, default build-bench, a Release build)
set -euo pipefail
parts=${1:-all}
big() { [ "$parts" = all ] || [ "$parts" = big ]; }
tree() { [ "$parts" = all ] || [ "$parts" = tree ]; }

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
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

mkdir -p "$work"/{src,served,state,down,certs,ssh}
echo "preparing data..." >&2
if big; then head -c $((1 << 30)) /dev/urandom >"$work/src/big.bin"; cp "$work/src/big.bin" "$work/served/big.bin"; fi
tree && python3 - "$work/src/tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
for i in range(10000):
    d = os.path.join(root, f"d{i // 100:03d}")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"f{i:05d}.dat"), "wb") as f:
        f.write(os.urandom(rng.randint(1024, 16384)))
PY
tree && cp -r "$work/src/tree" "$work/served/tree"

now() { date +%s.%N; }
recycle_memory() { head -c $((1 << 30)) /dev/zero >"$work/scratch"; rm -f "$work/scratch"; }
mbps() { python3 -c "import sys; print(f'{$1 / $2 / 1e6:.1f}')"; }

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
client() {  # op remote local [dir] -> "seconds_with_sign_in cpu maxrss_kib"
  local out
  out=$("$build/bench/bench_transfer_client" "$address" bench bench-password "$work/certs" "$@" 2>>"$work/client.log")
  echo "$out" | sed -E 's/.*seconds=([0-9.]+) cpu=([0-9.]+) bytes=[0-9]+ maxrss_kib=([0-9]+) sign_in_seconds=([0-9.]+).*/\1 \4 \2 \3/' |
    python3 -c 'import sys; t, s, c, r = sys.stdin.read().split(); print(f"{float(t) + float(s):.3f} {c} {r}")'
}
# First contact: trust and enroll once, so every timed run signs in as a returning user.
"$build/bench/bench_transfer_client" "$address" bench bench-password "$work/certs" sign-in >/dev/null 2>>"$work/client.log"

if big; then
echo "orvexa: 1 GiB down..." >&2
s0=$(server_cpu)
recycle_memory
read -r o_down o_down_cpu o_down_rss <<<"$(client download "$served/big.bin" "$work/down/big.bin")"
srv_down_cpu=$(python3 -c "print($(server_cpu) - $s0)")
cmp -s "$work/down/big.bin" "$work/src/big.bin" || { echo "downloaded file differs" >&2; exit 1; }
rm -f "$work/down/big.bin"
echo "orvexa: 1 GiB up..." >&2
s0=$(server_cpu)
recycle_memory
read -r o_up o_up_cpu o_up_rss <<<"$(client upload "$served/up.bin" "$work/src/big.bin")"
srv_up_cpu=$(python3 -c "print($(server_cpu) - $s0)")
cmp -s "$work/served/up.bin" "$work/src/big.bin" || { echo "uploaded file differs" >&2; exit 1; }
rm -f "$work/served/up.bin"
fi
if tree; then
echo "orvexa: tree down..." >&2
read -r o_tdown _ _ <<<"$(client download "$served/tree" "$work/down/tree" dir)"
diff -r -q "$work/down/tree" "$work/src/tree" >/dev/null || { echo "downloaded tree differs" >&2; exit 1; }
rm -rf "$work/down/tree"
echo "orvexa: tree up..." >&2
read -r o_tup _ _ <<<"$(client upload "$served/tree-up" "$work/src/tree")"
diff -r -q "$work/served/tree-up" "$work/src/tree" >/dev/null || { echo "uploaded tree differs" >&2; exit 1; }
rm -rf "$work/served/tree-up"
fi

# ---- sshd and sftp ----
ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/client_key"
cp "$work/ssh/client_key.pub" "$work/ssh/authorized_keys"
chmod 600 "$work/ssh/authorized_keys"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/ssh/sshd_config" <<CFG
ListenAddress 127.0.0.1
Port $port
HostKey $work/ssh/host_key
AuthorizedKeysFile $work/ssh/authorized_keys
PidFile $work/ssh/sshd.pid
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
Subsystem sftp internal-sftp
CFG
# sshd running as root needs its privilege separation folder, which the system's own
# service would make at boot.
[ "$(id -u)" = 0 ] && [ ! -d /run/sshd ] && mkdir -p /run/sshd
"$(command -v sshd || echo /usr/sbin/sshd)" -f "$work/ssh/sshd_config" -D -e 2>"$work/ssh/sshd.log" &
pids+=($!)
for _ in $(seq 100); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null && break
  sleep 0.1
done

sftp_run() {  # batch text -> seconds
  local t0 t1
  printf '%s\n' "$1" >"$work/ssh/batch"
  t0=$(now)
  sftp -q -b "$work/ssh/batch" -i "$work/ssh/client_key" -P "$port" \
    -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR \
    "$(id -un)@127.0.0.1" >/dev/null
  t1=$(now)
  python3 -c "print(f'{$t1 - $t0:.3f}')"
}

if big; then
echo "sftp: 1 GiB down..." >&2
recycle_memory
s_down=$(sftp_run "get $served/big.bin $work/down/big.bin")
rm -f "$work/down/big.bin"
echo "sftp: 1 GiB up..." >&2
recycle_memory
s_up=$(sftp_run "put $work/src/big.bin $served/up.bin")
rm -f "$work/served/up.bin"
fi
if tree; then
echo "sftp: tree down..." >&2
s_tdown=$(sftp_run "get -r $served/tree $work/down/tree")
rm -rf "$work/down/tree"
echo "sftp: tree up..." >&2
s_tup=$(sftp_run "put -r $work/src/tree $served/tree-up")
fi

gib=$((1 << 30))
ratio() { python3 -c "print(f'{$1 / $2:.2f}')"; }
cpu_per_gib() { python3 -c "print(f'{$1:.2f}')"; }
echo
printf '%-28s %10s %10s %8s\n' "" "orvexa" "sftp" "ratio"
if big; then
printf '%-28s %8s MB/s %6s MB/s %7sx\n' "1 GiB download" "$(mbps $gib "$o_down")" "$(mbps $gib "$s_down")" "$(ratio "$s_down" "$o_down")"
printf '%-28s %8s MB/s %6s MB/s %7sx\n' "1 GiB upload" "$(mbps $gib "$o_up")" "$(mbps $gib "$s_up")" "$(ratio "$s_up" "$o_up")"
fi
if tree; then
printf '%-28s %10ss %9ss %7sx\n' "10,000 files download" "$o_tdown" "$s_tdown" "$(ratio "$s_tdown" "$o_tdown")"
printf '%-28s %10ss %9ss %7sx\n' "10,000 files upload" "$o_tup" "$s_tup" "$(ratio "$s_tup" "$o_tup")"
fi
if big; then
echo
echo "client CPU seconds per GiB: download $(cpu_per_gib "$o_down_cpu"), upload $(cpu_per_gib "$o_up_cpu")"
echo "client peak memory: download $((o_down_rss / 1024)) MiB, upload $((o_up_rss / 1024)) MiB"
echo "test server CPU seconds per GiB (sign-in included): download $(cpu_per_gib "$srv_down_cpu"), upload $(cpu_per_gib "$srv_up_cpu")"
fi
