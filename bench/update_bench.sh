#!/usr/bin/env bash
# Update engine benchmarks, each against a baseline tool doing the same work, in one run:
#
#   1. full verification (--quiet --verify)       vs  sha256sum (one process)
#                                                  and the openssl speed -evp sha256 bound
#   2. pooled hash check (--quiet --repair on an installed tree without stamps, nothing to
#      download)                                   vs  xargs -P N sha256sum
#                                                  and the pool's bound, the slowest of: reading
#                                                  the cached files in N streams (N cat processes,
#                                                  the files dealt out by size); hashing the bytes
#                                                  at the speed of N threads hashing at once
#                                                  (openssl speed -multi N); and hashing whole
#                                                  files at that speed per thread: a file's
#                                                  SHA-256 cannot be split, so when j N + 1 files
#                                                  are at least s bytes each, some thread hashes
#                                                  j + 1 of them. The row against bytes /
#                                                  (N x one-core speed) alone is printed as well.
#   3. up-to-date check with stamps (--quiet --update on the installed tree)
#                                                  vs  a bare stat walk of the tree (find -printf)
#   4. fresh install from nginx on loopback        vs  curl --parallel (8 transfers) + sync
#   5. peak memory of an update over a manifest of MANY_FILES files (goal: below 200 MiB)
#   6. start of command mode (--quiet --verify on a missing folder: goals below 10 ms and
#      12 MiB resident) and the resident size of an idle watcher (goal below 12 MiB)
#
# The launcher measured is the built one as it ships: a copy without debug information (the
# published build names it as its launcher, so it is the file every run hashes). Short runs
# (the up-to-date check and its baseline) take the median of RUNS runs; the fresh install and
# its baseline take turns, RUNS times each, and keep each one's best, so a slow moment of a
# shared machine does not fall on one side only.
#
# Sizes are parameters (environment variables), so it can run smaller:
#   SMALL_FILES=20000 SMALL_BYTES=4096 LARGE_FILES=50 LARGE_MIB=64 MANY_FILES=100000 RUNS=3
#   BENCH_DIR=/tmp/...   work folder (default: a new temporary folder, removed at the end)
#   TW_BUILD_DIR=build   the build folder with bin/TamblewickLauncher and bin/tw-publish
# Needs nginx (nginx-light), curl, openssl, python3 and GNU time; writes nothing outside BENCH_DIR.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TW_BUILD_DIR:-$ROOT/build}"
SMALL_FILES="${SMALL_FILES:-20000}"
SMALL_BYTES="${SMALL_BYTES:-4096}"
LARGE_FILES="${LARGE_FILES:-50}"
LARGE_MIB="${LARGE_MIB:-64}"
MANY_FILES="${MANY_FILES:-100000}"
RUNS="${RUNS:-3}"
BUILT_LAUNCHER="$BUILD/bin/TamblewickLauncher"
PUBLISH="$BUILD/bin/tw-publish"
IMAGE_TOOL="$BUILD/bin/tw-launcher-image"
KEY="$ROOT/tools/keys/demo-update-key.pem"
NGINX="$(command -v nginx || echo /usr/sbin/nginx)"
for tool in "$BUILT_LAUNCHER" "$PUBLISH" "$IMAGE_TOOL"; do
    [ -x "$tool" ] || { echo "missing $tool: build first (scripts/setup)"; exit 1; }
done

OWN_DIR=0
if [ -z "${BENCH_DIR:-}" ]; then
    BENCH_DIR="$(mktemp -d /tmp/tamblewick-bench.XXXXXX)"
    OWN_DIR=1
fi
mkdir -p "$BENCH_DIR"
BENCH_DIR="$(cd "$BENCH_DIR" && pwd -P)"
WWW="$BENCH_DIR/www"
NGINX_DIR="$BENCH_DIR/nginx"
mkdir -p "$WWW" "$NGINX_DIR/tmp" "$BENCH_DIR/run"
export XDG_RUNTIME_DIR="$BENCH_DIR/run" XDG_CONFIG_HOME="$BENCH_DIR/config" XDG_DATA_HOME="$BENCH_DIR/data"
chmod 700 "$XDG_RUNTIME_DIR"
# The launcher as shipped: no debug information, and its identification trailer (which the
# copy drops) stamped again.
LAUNCHER="$BENCH_DIR/TamblewickLauncher"
objcopy --strip-debug "$BUILT_LAUNCHER" "$LAUNCHER"
"$IMAGE_TOOL" stamp "$LAUNCHER" >/dev/null
THREADS="$(nproc)"
POOL=$(( THREADS < 2 ? 2 : (THREADS > 8 ? 8 : THREADS) ))

cleanup() {
    if [ -f "$NGINX_DIR/nginx.pid" ]; then
        "$NGINX" -p "$NGINX_DIR" -c "$NGINX_DIR/nginx.conf" -e "$NGINX_DIR/error.log" -s quit 2>/dev/null || true
        for _ in $(seq 1 50); do [ -f "$NGINX_DIR/nginx.pid" ] || break; sleep 0.1; done
    fi
    [ "$OWN_DIR" -eq 1 ] && rm -rf "$BENCH_DIR"
    return 0
}
trap cleanup EXIT

# Wall-clock seconds of a command (its output discarded).
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
# The median of RUNS timings of a command.
median_seconds() {
    local times=()
    for _ in $(seq 1 "$RUNS"); do times+=("$(seconds "$@")"); done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a < b ? a : b) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
drop_stamps() { rm -f "$1/.tw-install-stamps"; }
# Reads every game file of a tree (the launcher's own files left out) in N parallel streams:
# the files are dealt out by size, largest first, so each stream reads about the same bytes.
split_streams() {  # tree, N, list prefix
    find "$1" -type f ! -name '.tw-*' -printf '%s %p\n' | sort -rn |
        awk -v n="$2" -v out="$3" '{ sub(/^[0-9]+ /, ""); printf "%s%c", $0, 0 > (out (NR - 1) % n) }'
}
read_streams() {  # N, list prefix
    local pids=() k
    for (( k = 0; k < $1; k++ )); do
        [ -f "$2$k" ] || continue
        xargs -0 cat <"$2$k" >/dev/null & pids+=($!)
    done
    wait "${pids[@]}"
}

# ---- trees ---------------------------------------------------------------------------------

make_required() {  # the four files every build lists
    local bin="$1/TamblewickDemo/Bin/x64"
    mkdir -p "$bin"
    for f in TamblewickLodestar.exe d3dx9_42.dll d3dcompiler_42.dll d3dcompiler_47.dll; do
        printf 'required %s\n' "$f" >"$bin/$f"
    done
}

echo "== Generating $SMALL_FILES files of $SMALL_BYTES bytes and $LARGE_FILES of $LARGE_MIB MiB"
GAME="$BENCH_DIR/game"
make_required "$GAME"
python3 - "$GAME" "$SMALL_FILES" "$SMALL_BYTES" <<'EOF'
import os, sys
root, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(count):
    d = os.path.join(root, "TamblewickDemo", "Data", "d%03d" % (i // 500))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%05d.bin" % i), "wb") as f:
        f.write(os.urandom(size))
EOF
mkdir -p "$GAME/TamblewickDemo/Packs"
for i in $(seq 1 "$LARGE_FILES"); do
    head -c $(( LARGE_MIB * 1048576 )) /dev/urandom >"$GAME/TamblewickDemo/Packs/pack$i.pak"
done
TOTAL_BYTES=$(du -sb "$GAME" | cut -f1)
echo "   $(( TOTAL_BYTES / 1048576 )) MiB in all"

"$PUBLISH" --input "$GAME" --output "$WWW/big" --build bench-1 --serial 1 \
    --launcher "$LAUNCHER" --key "$KEY" >/dev/null

PORT="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
USER_LINE=""
[ "$(id -u)" -eq 0 ] && USER_LINE="user root root;"
cat >"$NGINX_DIR/nginx.conf" <<EOF
$USER_LINE
worker_processes 4;
pid $NGINX_DIR/nginx.pid;
error_log $NGINX_DIR/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $NGINX_DIR/tmp/body;
    proxy_temp_path $NGINX_DIR/tmp/proxy;
    fastcgi_temp_path $NGINX_DIR/tmp/fastcgi;
    uwsgi_temp_path $NGINX_DIR/tmp/uwsgi;
    scgi_temp_path $NGINX_DIR/tmp/scgi;
    default_type application/octet-stream;
    sendfile on;
    keepalive_requests 100000;
    server { listen 127.0.0.1:$PORT; root $WWW; location / { } }
}
EOF
"$NGINX" -p "$NGINX_DIR" -c "$NGINX_DIR/nginx.conf" -e "$NGINX_DIR/error.log"
URL="http://127.0.0.1:$PORT/big/"

# ---- 4. fresh install vs curl --parallel ---------------------------------------------------

echo "== Fresh install ($((TOTAL_BYTES / 1048576)) MiB) from nginx on loopback, $RUNS turns each"
INST="$BENCH_DIR/install"
CURL_DIR="$BENCH_DIR/curl"
( cd "$WWW/big/files" && ls ) | sed "s|.*|url = \"${URL}files/&\"\noutput = \"$CURL_DIR/&\"|" >"$BENCH_DIR/curl.cfg"
T_INSTALL=""
T_CURL=""
for turn in $(seq 1 "$RUNS"); do
    rm -rf "$INST" "$CURL_DIR"
    sync
    t=$(seconds "$LAUNCHER" --quiet --install --no-launch --install-dir "$INST" --update-url "$URL")
    T_INSTALL=$([ -z "$T_INSTALL" ] && echo "$t" || min "$T_INSTALL" "$t")
    [ "$turn" -lt "$RUNS" ] && rm -rf "$INST"
    mkdir -p "$CURL_DIR"
    sync
    t=$(seconds sh -c "curl --silent --no-progress-meter --fail --parallel --parallel-max 8 --config '$BENCH_DIR/curl.cfg' && sync")
    T_CURL=$([ -z "$T_CURL" ] && echo "$t" || min "$T_CURL" "$t")
    rm -rf "$CURL_DIR"
done

# The speed of a shared machine drifts, so each bound is measured right before the run it
# bounds, and every row reports the median of RUNS turns: the launcher's time, the bound's
# time and the ratio of each turn.

# openssl's single-thread SHA-256 throughput over 16 KiB blocks, in bytes per second.
openssl_speed() {
    openssl speed -evp sha256 -bytes 16384 -seconds 1 2>/dev/null | awk '/^sha256/ {print $NF}' |
        tr -d 'k' | awk '{ printf "%.0f", $1 * 1000 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The summed SHA-256 throughput of N openssl processes hashing at once, in bytes per second.
openssl_speed_multi() {
    openssl speed -evp sha256 -bytes 16384 -seconds 1 -multi "$1" 2>/dev/null |
        awk '/^sha256/ {print $NF}' | tail -n 1 | tr -d 'k' | awk '{ printf "%.0f", $1 * 1000 }'
}
# The most bytes one of N threads must hash when files are hashed whole: over the sizes sorted
# largest first, (j + 1) times the size of file j N + 1, for every j.
whole_file_load() {  # tree, N
    find "$1" -type f ! -name '.tw-*' -printf '%s\n' | sort -rn |
        awk -v n="$2" '(NR - 1) % n == 0 { load = ((NR - 1) / n + 1) * $1; if (load > top) top = load }
                       END { printf "%.0f", top }'
}

# ---- 1. full verification ------------------------------------------------------------------

echo "== Full verification, $RUNS turns"
V_TIMES=(); V_BOUNDS=(); V_RATIOS=()
for _ in $(seq 1 "$RUNS"); do
    speed=$(openssl_speed)
    t=$(seconds "$LAUNCHER" --quiet --verify --install-dir "$INST")
    bound=$(awk -v b="$TOTAL_BYTES" -v s="$speed" 'BEGIN { printf "%.3f", b / s }')
    V_TIMES+=("$t"); V_BOUNDS+=("$bound"); V_RATIOS+=("$(ratio "$t" "$bound")")
done
T_VERIFY=$(printf '%s\n' "${V_TIMES[@]}" | median)
T_OPENSSL=$(printf '%s\n' "${V_BOUNDS[@]}" | median)
R_VERIFY=$(printf '%s\n' "${V_RATIOS[@]}" | median)
T_SHA=$(seconds sh -c "find '$INST' -type f ! -name '.tw-*' -print0 | xargs -0 sha256sum")

# ---- 2. pooled hash check ------------------------------------------------------------------

echo "== Pooled hash check (repair of a tree without stamps, nothing to download), $RUNS turns"
split_streams "$INST" "$POOL" "$BENCH_DIR/streams."
WHOLE_LOAD=$(whole_file_load "$INST" "$POOL")
P_TIMES=(); P_BOUNDS=(); P_RATIOS=(); READ_TIMES=(); HASH_TIMES=(); WHOLE_TIMES=()
LINEAR_BOUNDS=(); LINEAR_RATIOS=()
for _ in $(seq 1 "$RUNS"); do
    speed=$(openssl_speed)
    multi=$(openssl_speed_multi "$POOL")
    # The cached files read in POOL streams.
    read_time=$(seconds read_streams "$POOL" "$BENCH_DIR/streams.")
    drop_stamps "$INST"
    t=$(seconds "$LAUNCHER" --quiet --repair --no-launch --install-dir "$INST" --update-url "$URL")
    # Every byte hashed by POOL threads at once, and the largest load of whole files on one
    # thread at its share of that speed.
    hash_time=$(awk -v b="$TOTAL_BYTES" -v m="$multi" 'BEGIN { printf "%.3f", b / m }')
    whole_time=$(awk -v w="$WHOLE_LOAD" -v m="$multi" -v p="$POOL" 'BEGIN { printf "%.3f", w * p / m }')
    bound=$(awk -v r="$read_time" -v h="$hash_time" -v w="$whole_time" \
        'BEGIN { b = r; if (h > b) b = h; if (w > b) b = w; printf "%.3f", b }')
    # The first form of the bound: POOL times the one-core speed, every byte shared out.
    linear=$(awk -v b="$TOTAL_BYTES" -v s="$speed" -v p="$POOL" -v r="$read_time" \
        'BEGIN { h = b / (s * p); printf "%.3f", (r > h ? r : h) }')
    P_TIMES+=("$t"); P_BOUNDS+=("$bound"); P_RATIOS+=("$(ratio "$t" "$bound")")
    READ_TIMES+=("$read_time"); HASH_TIMES+=("$hash_time"); WHOLE_TIMES+=("$whole_time")
    LINEAR_BOUNDS+=("$linear"); LINEAR_RATIOS+=("$(ratio "$t" "$linear")")
done
T_REPAIR=$(printf '%s\n' "${P_TIMES[@]}" | median)
T_POOL_BOUND=$(printf '%s\n' "${P_BOUNDS[@]}" | median)
R_REPAIR=$(printf '%s\n' "${P_RATIOS[@]}" | median)
T_READ_POOL=$(printf '%s\n' "${READ_TIMES[@]}" | median)
T_HASH_POOL=$(printf '%s\n' "${HASH_TIMES[@]}" | median)
T_WHOLE_POOL=$(printf '%s\n' "${WHOLE_TIMES[@]}" | median)
T_LINEAR_BOUND=$(printf '%s\n' "${LINEAR_BOUNDS[@]}" | median)
R_LINEAR=$(printf '%s\n' "${LINEAR_RATIOS[@]}" | median)
BINDS=$(awk -v r="$T_READ_POOL" -v h="$T_HASH_POOL" -v w="$T_WHOLE_POOL" 'BEGIN {
    if (r >= h && r >= w) print "reading binds"; else if (w >= h) print "whole files bind";
    else print "hashing binds" }')
T_CAT=$(seconds sh -c "find '$INST' -type f ! -name '.tw-*' -print0 | xargs -0 cat")
T_XARGS=$(seconds sh -c "find '$INST' -type f ! -name '.tw-*' -print0 | xargs -0 -P $POOL -n 64 sha256sum")

# ---- 3. up-to-date check with stamps ---------------------------------------------------------

# The repair above wrote the stamps again. The runs are short, so the disks are let settle
# first and each side takes the median of 2 x RUNS + 1 runs.
SHORT_RUNS=$(( 2 * RUNS + 1 ))
echo "== Up-to-date check with stamps, median of $SHORT_RUNS"
sync
sleep 2
T_UPTODATE=$(RUNS=$SHORT_RUNS median_seconds "$LAUNCHER" --quiet --update --no-launch --install-dir "$INST" --update-url "$URL")
T_FIND=$(RUNS=$SHORT_RUNS median_seconds find "$INST" -printf '%s %T@ %p\n')

# ---- 5. peak memory over a large manifest --------------------------------------------------

echo "== Peak memory of an update over $MANY_FILES files"
MANY="$BENCH_DIR/many"
make_required "$MANY"
python3 - "$MANY" "$MANY_FILES" <<'EOF'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    d = os.path.join(root, "TamblewickDemo", "Content", "Level%03d" % (i // 1000))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "asset-%06d.dat" % i), "w") as f:
        f.write("asset %d\n" % i)
EOF
"$PUBLISH" --input "$MANY" --output "$WWW/many" --build many-1 --serial 1 \
    --launcher "$LAUNCHER" --key "$KEY" >/dev/null
MANY_INST="$BENCH_DIR/many-install"
"$LAUNCHER" --quiet --install --no-launch --install-dir "$MANY_INST" --update-url "http://127.0.0.1:$PORT/many/"
for i in 1 2 3; do printf 'changed %d\n' "$i" >"$MANY/TamblewickDemo/Content/Level000/asset-00000$i.dat"; done
"$PUBLISH" --input "$MANY" --output "$WWW/many" --build many-2 --serial 2 \
    --launcher "$LAUNCHER" --key "$KEY" >/dev/null
PEAK_KIB=$(python3 - "$LAUNCHER" "$MANY_INST" "http://127.0.0.1:$PORT/many/" <<'EOF'
import resource, subprocess, sys
launcher, folder, url = sys.argv[1:4]
subprocess.run([launcher, "--quiet", "--update", "--no-launch", "--install-dir", folder,
                "--update-url", url], check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
EOF
)

# ---- 6. lean start: command mode and the idle watcher ----------------------------------------

echo "== Start of command mode and the idle watcher"
# The median wall time of 21 runs of a command that fails at once ("Installed launcher is
# missing."), and its largest resident size over 5 runs measured by GNU time (a child forked
# by python would count python's own pages), then the resident size of a watcher that waits
# for a process that does not end by itself.
read -r T_START_MS START_KIB < <(python3 - "$LAUNCHER" "$BENCH_DIR/missing" <<'EOF'
import os, subprocess, sys, tempfile, time
launcher, folder = sys.argv[1:3]
command = [launcher, "--quiet", "--verify", "--install-dir", folder]
times, peak = [], 0
for _ in range(21):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append(time.perf_counter() - start)
with tempfile.NamedTemporaryFile("r") as out:
    for _ in range(5):
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out.name] + command,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        out.seek(0)
        peak = max(peak, int(out.read().split()[-1]))
times.sort()
print("%.1f %d" % (times[len(times) // 2] * 1000, peak))
EOF
)
WATCH_KIB=$(python3 - "$LAUNCHER" "$BENCH_DIR/watched" <<'EOF'
import os, subprocess, sys, time
launcher, folder = sys.argv[1:3]
os.makedirs(folder, exist_ok=True)
game = subprocess.Popen(["sleep", "30"])
watcher = subprocess.Popen([launcher, "--watch-pid", str(game.pid), "--install-dir", folder],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(1.0)
rss = 0
with open("/proc/%d/status" % watcher.pid) as f:
    for line in f:
        if line.startswith("VmRSS:"):
            rss = int(line.split()[1])
game.kill(); game.wait()
try:
    watcher.wait(timeout=10)
except subprocess.TimeoutExpired:
    watcher.kill(); watcher.wait()
print(rss)
EOF
)

# ---- report --------------------------------------------------------------------------------

printf '\n%-58s %10s %10s %8s\n' "benchmark" "launcher" "baseline" "ratio"
printf '%-58s %9.2fs %9.2fs %8s\n' "full verification vs sha256sum" "$T_VERIFY" "$T_SHA" "$(ratio "$T_VERIFY" "$T_SHA")"
printf '%-58s %9.2fs %9.2fs %8s\n' "full verification vs openssl speed bound (1 thread)" "$T_VERIFY" "$T_OPENSSL" "$R_VERIFY"
printf '%-58s %9.2fs %9.2fs %8s\n' "pooled hash check vs xargs -P $POOL sha256sum" "$T_REPAIR" "$T_XARGS" "$(ratio "$T_REPAIR" "$T_XARGS")"
printf '%-58s %9.2fs %9.2fs %8s\n' "pooled hash check vs pool bound (max of the three below)" "$T_REPAIR" "$T_POOL_BOUND" "$R_REPAIR"
printf '%-58s %9.2fs %9.2fs %9.2fs  %s\n' "  terms: $POOL read streams, bytes / -multi $POOL, whole files" "$T_READ_POOL" "$T_HASH_POOL" "$T_WHOLE_POOL" "$BINDS"
printf '%-58s %9.2fs %9.2fs %8s\n' "  vs max(read, bytes / ($POOL x one-core openssl))" "$T_REPAIR" "$T_LINEAR_BOUND" "$R_LINEAR"
printf '%-58s %9.2fs\n' "  one read stream (cat over the tree, for reference)" "$T_CAT"
printf '%-58s %9.2fs %9.2fs %8s\n' "up-to-date check (stamps) vs find -printf (median of $SHORT_RUNS)" "$T_UPTODATE" "$T_FIND" "$(ratio "$T_UPTODATE" "$T_FIND")"
printf '%-58s %9.2fs %9.2fs %8s\n' "fresh install vs curl --parallel (8) + sync (best of $RUNS)" "$T_INSTALL" "$T_CURL" "$(ratio "$T_INSTALL" "$T_CURL")"
printf '%-58s %8d MiB %6s MiB\n' "peak memory, update over $MANY_FILES files (goal below)" "$(( PEAK_KIB / 1024 ))" 200
printf '%-58s %8.1fms %8s ms\n' "start: --quiet --verify on a missing folder (median of 21)" "$T_START_MS" 10
printf '%-58s %7.1f MiB %6s MiB\n' "  its resident size (largest of 5; goal below)" "$(awk -v k="$START_KIB" 'BEGIN { print k / 1024 }')" 12
printf '%-58s %7.1f MiB %6s MiB\n' "idle watcher, resident size (goal below)" "$(awk -v k="$WATCH_KIB" 'BEGIN { print k / 1024 }')" 12
printf 'ratio: launcher time / baseline time (against a bound: the median of the turns'"'"' ratios);\n'
printf 'a goal of "0.8 of the bound" is a ratio of 1.25 or less; launcher runs and bounds: medians of %d\n' "$RUNS"
printf '(%d small files of %d bytes, %d files of %d MiB, %d hardware threads)\n' \
    "$SMALL_FILES" "$SMALL_BYTES" "$LARGE_FILES" "$LARGE_MIB" "$THREADS"
