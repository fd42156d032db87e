# What the transfer benchmarks share, sourced by transfers.sh and delay_link.sh: the test
# data, a throw-away sshd for the peers, and one way to time a whole process. Every
# function writes below "$work", which the caller made and removes.

# Installs the Debian packages the peers need when they are missing (root only).
need_packages() {
  local missing=()
  for pkg in "$@"; do dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg"); done
  [ ${#missing[@]} -eq 0 ] && return
  [ "$(id -u)" = 0 ] || { echo "missing packages: ${missing[*]} (install them as root)" >&2; exit 1; }
  echo "installing ${missing[*]}..." >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null ||
    { apt-get update >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }
}

# A tree of 10,000 files of 1-16 KiB (86 MB) in 100 folders, the same every time.
make_tree() {
  python3 - "$1" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
for i in range(10000):
    d = os.path.join(root, f"d{i // 100:03d}")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"f{i:05d}.dat"), "wb") as f:
        f.write(os.urandom(rng.randint(1024, 16384)))
PY
}

# timed CMD...: runs the whole process (its children included) and prints
# "wall_seconds cpu_seconds peak_rss_kib"; fails when the command does.
timed() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys, time
t0 = time.monotonic()
done = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)
t1 = time.monotonic()
use = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{t1 - t0:.3f} {use.ru_utime + use.ru_stime:.3f} {use.ru_maxrss}")
sys.exit(done.returncode)
PY
}

# start_sshd ADDRESS [RUN...]: an sshd with throw-away keys on a free port of ADDRESS,
# started through RUN (e.g. "ip netns exec NS"); sets ssh_port. Enough start-ups and
# sessions that lftp's parallel connections are never turned away.
start_sshd() {
  local address=$1
  shift
  mkdir -p "$work/ssh"
  ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/client_key"
  cp "$work/ssh/client_key.pub" "$work/ssh/authorized_keys"
  chmod 600 "$work/ssh/authorized_keys"
  ssh_port=$("$@" python3 -c "import socket; s=socket.socket(); s.bind(('$address', 0)); print(s.getsockname()[1])")
  ssh_address=$address
  cat >"$work/ssh/sshd_config" <<CFG
ListenAddress $address
Port $ssh_port
HostKey $work/ssh/host_key
AuthorizedKeysFile $work/ssh/authorized_keys
PidFile $work/ssh/sshd.pid
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
MaxStartups 100
MaxSessions 100
Subsystem sftp internal-sftp
CFG
  # sshd running as root needs its privilege separation folder, which the system's own
  # service would make at boot.
  [ "$(id -u)" = 0 ] && [ ! -d /run/sshd ] && mkdir -p /run/sshd
  "$@" "$(command -v sshd || echo /usr/sbin/sshd)" -f "$work/ssh/sshd_config" -D -e 2>"$work/ssh/sshd.log" &
  pids+=($!)
  for _ in $(seq 100); do
    "$@" python3 -c "import socket; socket.create_connection(('$address', $ssh_port), 0.2)" 2>/dev/null && return
    sleep 0.1
  done
  echo "sshd did not start" >&2
  cat "$work/ssh/sshd.log" >&2
  exit 1
}

ssh_options=(-o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR)

# sftp_run "BATCH" [RUN...]: one sftp session, its connection included, through RUN; prints
# what timed prints.
sftp_run() {
  local batch=$1
  shift
  printf '%s\n' "$batch" >"$work/ssh/batch"
  timed "$@" sftp -q -b "$work/ssh/batch" -i "$work/ssh/client_key" -P "$ssh_port" "${ssh_options[@]}" \
    "$(id -un)@$ssh_address"
}

# lftp_mirror down|up SOURCE TARGET [RUN...]: lftp's mirror with 16 files at once over
# sftp, its connections included, through RUN; prints what timed prints.
lftp_mirror() {
  local way=$1 source=$2 target=$3
  shift 3
  local reverse=""
  [ "$way" = up ] && reverse="-R"
  timed "$@" lftp -c "set sftp:connect-program 'ssh -a -x -i $work/ssh/client_key ${ssh_options[*]}'; \
open sftp://$(id -un):@$ssh_address:$ssh_port; mirror $reverse --parallel=16 $source $target"
}

# What a figure is against another, both of one run: above 1 means ours is faster.
ratio() { python3 -c "print(f'{$1 / $2:.2f}')"; }
mbps() { python3 -c "print(f'{$1 / $2 / 1e6:.1f}')"; }
