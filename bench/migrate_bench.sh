#!/usr/bin/env bash
# End-to-end benchmark: migrates a generated help desk of 2 000 tickets (or --tickets N) from
# zrk-sqlserver-sim into meridan-sim with tickora-migrate and prints the items per second and the
# peak resident memory of tickora-migrate. Uses the programs of the build folder (default
# build/, TICKORA_BENCH_BUILD_DIR to change), building them when needed.
set -euo pipefail
cd "$(dirname "$0")/.."

tickets=2000
while [ $# -gt 0 ]; do
  case "$1" in
    --tickets)
      [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] || { echo "--tickets needs a number" >&2; exit 2; }
      tickets=$2; shift ;;
    *) echo "usage: bench/migrate_bench.sh [--tickets N]" >&2; exit 2 ;;
  esac
  shift
done

build=${TICKORA_BENCH_BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j2 --target tickora-migrate meridan-sim zrk-sqlserver-sim zrk-sample-db \
  >/dev/null

sim_dir=$(mktemp -d "${TMPDIR:-/tmp}/tickora-bench.XXXXXX")
source scripts/lib/simulators.sh
trap 'stop_servers; rm -rf "$sim_dir"' EXIT

"$build/tools/zrk-sample-db/zrk-sample-db" --out "$sim_dir/zrk.sqlite" --tickets "$tickets" \
  --seed 7
start_server zrk-sqlserver-sim "$build/tools/zrk-sqlserver-sim/zrk-sqlserver-sim" \
  --db "$sim_dir/zrk.sqlite" --port 0 --user sa --password bench
sql_port=$port
start_server meridan-sim "$build/tools/meridan-sim/meridan-sim" --port 0 --user admin \
  --password bench --dump "$sim_dir/meridan.json"
mn_port=$port

status=0
TICKORA_SOURCE_PASSWORD=bench TICKORA_TARGET_PASSWORD=bench \
  /usr/bin/time -f '%M' -o "$sim_dir/peak-kb" \
  "$build/bin/tickora-migrate" --source-port "$sql_port" --target-host 127.0.0.1 \
  --target-port "$mn_port" --target-user admin --no-encryption \
  --log "$sim_dir/LogFile.txt" --journal "$sim_dir/run.journal" --report "$sim_dir/report.json" \
  >"$sim_dir/migrate.out" || status=$?
# Status 3 is fine when only the sample's deliberately corrupt file failed.
if [ $status -ne 0 ] && ! { [ $status -eq 3 ] && sample_faults_only "$sim_dir/report.json"; }; then
  cat "$sim_dir/migrate.out"
  echo "tickora-migrate ended with status $status" >&2
  exit 1
fi
snapshot "${sim_pids[1]}" "$sim_dir/meridan.json"

items=$(jq '.libraries.Items // [] | length' "$sim_dir/meridan.json")
records=$(jq '[.phases[].succeeded] | add // 0' "$sim_dir/report.json")
ms=$(jq '.durationMs' "$sim_dir/report.json")
ticket_ms=$(jq '[.phases[] | select(.name == "ticket") | .durationMs] | add // 0' \
  "$sim_dir/report.json")
peak_kb=$(tail -n 1 "$sim_dir/peak-kb")
rate() { awk -v n="$1" -v ms="$2" 'BEGIN { if (ms > 0) printf "%.1f", n * 1000 / ms; else print "-" }'; }

echo "tickets:              $tickets"
echo "run:                  $ms ms (ticket phase $ticket_ms ms)"
echo "items on the server:  $items"
echo "items per second:     $(rate "$items" "$ms") (ticket phase alone: $(rate "$items" "$ticket_ms"))"
echo "records per second:   $(rate "$records" "$ms") ($records records in all phases)"
echo "peak resident memory: $((peak_kb / 1024)) MiB ($peak_kb KiB) of tickora-migrate"
