#!/usr/bin/env bash
# Transfers over a link with a round trip of 40 ms, as to a distant server: the real
# backend against the test server, beside OpenSSH's sftp and lftp's mirror with 16 files at
# once over sftp against a throw-away sshd, a 1 GiB file and a tree of 10,000 files of
# 1-16 KiB, each way. The two ends live in two network namespaces of this machine, each
# with a tap device; a VDE hub on the server's tap and a wirefilter between the hub and the
# client's tap delay every frame by DELAY_MS each way (this kernel has no netem). The link
# has link-local addresses (169.254.40.1 and .2), routed nowhere else. It first measures the
# link's own ceiling (round trip, TCP and UDP with iperf3) so the figures can be read
# against it. Every figure is a whole process, connection and sign-in included; every
# ratio is of two figures of one run; every file and tree is compared with its source.
# Needs root; installs vde2, iperf3 and lftp when missing. Everything it starts it stops,
# the namespaces included, and everything it writes lives in one temporary folder.
#
#   bench/delay_link.sh [big|tree]   (both by default; RUNS=3 for three runs in a row,
#                                     DELAY_MS=20, BUILD_DIR as for transfers.sh)
set -euo pipefail
parts=${1:-all}
big() { [ "$parts" = all ] || [ "$parts" = big ]; }
tree() { [ "$parts" = all ] || [ "$parts" = tree ]; }
runs=${RUNS:-1}
delay=${DELAY_MS:-20}

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/peers.sh"
[ "$(id -u)" = 0 ] || { echo "delay_link.sh needs root (network namespaces)" >&2; exit 1; }
need_packages vde2 iperf3 lftp openssh-server openssh-client
build=${BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" orvexa-test-server bench_transfer_client >/dev/null

server_ip=169.254.40.1
client_ip=169.254.40.2
ns_s=orvexa-bench-server-$$
ns_c=orvexa-bench-client-$$
in_s=(ip netns exec "$ns_s")
in_c=(ip netns exec "$ns_c")

work=$(mktemp -d)
pids=()
cleanup() {
  [ -f "$work/client.log" ] && cat "$work/client.log" >&2
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -s "$work/wirefilter.pgid" ] && kill -- "-$(cat "$work/wirefilter.pgid")" 2>/dev/null || true
  [ -s "$work/hub.pid" ] && kill "$(cat "$work/hub.pid")" 2>/dev/null || true
  wait 2>/dev/null || true
  ip netns del "$ns_s" 2>/dev/null || true
  ip netns del "$ns_c" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# ---- the link ----
ip netns add "$ns_s"
ip netns add "$ns_c"
"${in_s[@]}" ip link set lo up
"${in_c[@]}" ip link set lo up
"${in_s[@]}" ip tuntap add dev tap-s mode tap
"${in_c[@]}" ip tuntap add dev tap-c mode tap
"${in_s[@]}" ip addr add "$server_ip/30" dev tap-s
"${in_c[@]}" ip addr add "$client_ip/30" dev tap-c
"${in_s[@]}" ip link set tap-s up
"${in_c[@]}" ip link set tap-c up
"${in_s[@]}" vde_switch --hub --tap tap-s --sock "$work/hub" --daemon --pidfile "$work/hub.pid" </dev/null >"$work/hub.log" 2>&1
for _ in $(seq 50); do [ -S "$work/hub/ctl" ] && break; sleep 0.1; done
# wirefilter reads commands from its standard input, which must stay open; its session is
# killed whole at the end.
setsid bash -c "echo \$\$ >'$work/wirefilter.pgid'; sleep infinity | exec ${in_c[*]} wirefilter -v '$work/hub:tap://tap-c' -d $delay" \
  </dev/null >"$work/wirefilter.log" 2>&1 &
for _ in $(seq 50); do [ -s "$work/wirefilter.pgid" ] && break; sleep 0.1; done

# The round trip, as the median of 20 UDP echoes (the first also waits for ARP).
"${in_s[@]}" python3 -c "
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(('$server_ip', 9)); s.settimeout(30)
for _ in range(21):
    d, a = s.recvfrom(64); s.sendto(d, a)
" &
echo_pid=$!
sleep 0.3
rtt=$("${in_c[@]}" python3 -c "
import socket, statistics, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.settimeout(5)
times = []
for _ in range(21):
    t = time.monotonic(); s.sendto(b'x', ('$server_ip', 9)); s.recvfrom(64); times.append(time.monotonic() - t)
print(f'{statistics.median(times[1:]) * 1000:.1f}')
")
wait "$echo_pid"
echo "round trip: $rtt ms" >&2

iperf() {  # iperf3 client options -> "received MB/s [lost %]"
  "${in_s[@]}" iperf3 -s -1 -B "$server_ip" -p 5201 >/dev/null 2>&1 &
  local server=$!
  sleep 0.3
  "${in_c[@]}" iperf3 -c "$server_ip" -p 5201 -t 5 -J "$@" | python3 -c "
import json, sys
r = json.load(sys.stdin)['end']
if 'sum_received' in r:
    print(f\"{r['sum_received']['bits_per_second'] / 8e6:.0f} MB/s\")
else:
    s = r['sum']; print(f\"{s['bits_per_second'] / 8e6:.0f} MB/s, {s['lost_percent']:.0f} % lost\")
"
  wait "$server" || true
}
echo "measuring the link's ceiling..." >&2
tcp_up=$(iperf)
tcp_down=$(iperf -R)
udp_up=$(iperf -u -b 2G -l 1400)
udp_down=$(iperf -u -b 2G -l 1400 -R)

# ---- data, servers ----
mkdir -p "$work"/{src,served,state,down,certs}
echo "preparing data..." >&2
if big; then head -c $((1 << 30)) /dev/urandom >"$work/src/big.bin"; cp "$work/src/big.bin" "$work/served/big.bin"; fi
tree && make_tree "$work/src/tree" && cp -r "$work/src/tree" "$work/served/tree"
served=$(cd "$work/served" && pwd -P)

"${in_s[@]}" "$build/tools/test-server/orvexa-test-server" --serve "$work/served" --state "$work/state" \
  --user bench:bench-password --listen "$server_ip" --cert-name "$server_ip" --port 0 >"$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "listening on" "$work/server.log" && break; sleep 0.1; done
address=$(sed -n 's/^listening on //p' "$work/server.log")
[ -n "$address" ] || { echo "the test server did not start" >&2; cat "$work/server.log" >&2; exit 1; }
client() {  # op remote local [dir] -> what timed prints
  timed "${in_c[@]}" "$build/bench/bench_transfer_client" "$address" bench bench-password "$work/certs" "$@" \
    2>>"$work/client.log"
}
"${in_c[@]}" "$build/bench/bench_transfer_client" "$address" bench bench-password "$work/certs" sign-in \
  >/dev/null 2>>"$work/client.log"
start_sshd "$server_ip" "${in_s[@]}"

same_file() { cmp -s "$1" "$2" || { echo "$3: the file differs" >&2; exit 1; }; }
same_tree() { diff -r -q "$1" "$2" >/dev/null || { echo "$3: the tree differs" >&2; exit 1; }; }

gib=$((1 << 30))
results=()
for run in $(seq "$runs"); do
  line="run $run:"
  if big; then
    echo "run $run: 1 GiB down and up, ours and sftp's..." >&2
    read -r o_down _ _ <<<"$(client download "$served/big.bin" "$work/down/big.bin")"
    same_file "$work/down/big.bin" "$work/src/big.bin" "orvexa download"
    rm -f "$work/down/big.bin"
    read -r s_down _ _ <<<"$(sftp_run "get $served/big.bin $work/down/big.bin" "${in_c[@]}")"
    same_file "$work/down/big.bin" "$work/src/big.bin" "sftp download"
    rm -f "$work/down/big.bin"
    read -r o_up _ _ <<<"$(client upload "$served/up.bin" "$work/src/big.bin")"
    same_file "$work/served/up.bin" "$work/src/big.bin" "orvexa upload"
    rm -f "$work/served/up.bin"
    read -r s_up _ _ <<<"$(sftp_run "put $work/src/big.bin $served/up.bin" "${in_c[@]}")"
    same_file "$work/served/up.bin" "$work/src/big.bin" "sftp upload"
    rm -f "$work/served/up.bin"
    line+=$(printf ' 1 GiB down %s MB/s vs sftp %s MB/s (%sx), up %s MB/s vs sftp %s MB/s (%sx);' \
      "$(mbps $gib "$o_down")" "$(mbps $gib "$s_down")" "$(ratio "$s_down" "$o_down")" \
      "$(mbps $gib "$o_up")" "$(mbps $gib "$s_up")" "$(ratio "$s_up" "$o_up")")
  fi
  if tree; then
    echo "run $run: the tree down and up, ours and lftp's..." >&2
    read -r o_tdown _ _ <<<"$(client download "$served/tree" "$work/down/tree" dir)"
    same_tree "$work/down/tree" "$work/src/tree" "orvexa tree download"
    rm -rf "$work/down/tree"
    read -r l_tdown _ _ <<<"$(lftp_mirror down "$served/tree" "$work/down/tree" "${in_c[@]}")"
    same_tree "$work/down/tree" "$work/src/tree" "lftp tree download"
    rm -rf "$work/down/tree"
    read -r o_tup _ _ <<<"$(client upload "$served/tree-up" "$work/src/tree")"
    same_tree "$work/served/tree-up" "$work/src/tree" "orvexa tree upload"
    rm -rf "$work/served/tree-up"
    read -r l_tup _ _ <<<"$(lftp_mirror up "$work/src/tree" "$served/tree-up" "${in_c[@]}")"
    same_tree "$work/served/tree-up" "$work/src/tree" "lftp tree upload"
    rm -rf "$work/served/tree-up"
    line+=$(printf ' tree down %ss vs lftp %ss (%sx), up %ss vs lftp %ss (%sx)' \
      "$o_tdown" "$l_tdown" "$(ratio "$l_tdown" "$o_tdown")" "$o_tup" "$l_tup" "$(ratio "$l_tup" "$o_tup")")
  fi
  results+=("$line")
done

echo
echo "link: round trip $rtt ms; TCP up $tcp_up, down $tcp_down; UDP offered 2 Gbit/s up $udp_up, down $udp_down"
printf '%s\n' "${results[@]}"
