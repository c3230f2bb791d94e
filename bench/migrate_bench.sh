#!/usr/bin/env bash
# End-to-end benchmark: migrates a generated help desk from zrk-sqlserver-sim into meridan-sim with
# tickora-migrate and prints the items per second and the peak resident memory of
# tickora-migrate. Uses the programs of the build folder (default build/, TICKORA_BENCH_BUILD_DIR
# to change), building them when needed.
#
#   --tickets N      tickets of the generated help desk (default 2000)
#   --parallel N     passed to tickora-migrate as --parallel N (not passed when not given)
#   --delay MS       meridan-sim's answer delay, standing in for network distance (default 0)
#   --journal WHICH  on, off, or on,off (the default): with a run journal, and without one
#   --repeat N       runs of each combination (default 1); the table shows the median
#
# Each option also takes a comma-separated list (--parallel 1,4,8 --delay 0,2,10); every
# combination then runs against a fresh meridan-sim and one Markdown table sums them up.
# "Items per second" is the items on the server divided by the whole run of tickora-migrate
# (all phases, from its first connection to its end); the ticket phase's own rate is shown beside.
# With the journal on and off, the runs of both alternate, so that the machine's ups and downs
# fall on both alike, and the table adds what the journal costs: 1 - median(on) / median(off).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: bench/migrate_bench.sh [--tickets N[,N...]] [--parallel N[,N...]] [--delay MS[,MS...]] [--journal on|off|on,off] [--repeat N]" >&2
  exit 2
}

# list_option NAME VALUE: checks a comma-separated list of numbers.
list_option() {
  [[ "$2" =~ ^[0-9]+(,[0-9]+)*$ ]] || { echo "$1 needs a number or a list of numbers" >&2; exit 2; }
}

tickets_list=2000
parallel_list=
delay_list=0
journal_list=on,off
repeat=1
while [ $# -gt 0 ]; do
  case "$1" in
    --tickets | --parallel | --delay)
      [ $# -ge 2 ] || usage
      list_option "$1" "$2"
      case "$1" in
        --tickets) tickets_list=$2 ;;
        --parallel) parallel_list=$2 ;;
        --delay) delay_list=$2 ;;
      esac
      shift ;;
    --journal)
      [ $# -ge 2 ] || usage
      [[ "$2" =~ ^(on|off)(,(on|off))*$ ]] || { echo "--journal takes on, off or on,off" >&2; exit 2; }
      journal_list=$2
      shift ;;
    --repeat)
      [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || { echo "--repeat needs a number of runs" >&2; exit 2; }
      repeat=$2
      shift ;;
    *) usage ;;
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

rate() { awk -v n="$1" -v ms="$2" 'BEGIN { if (ms > 0) printf "%.1f", n * 1000 / ms; else print "-" }'; }

# One line per run: tickets parallel delay journal items ms ticket_ms peak_kb
results="$sim_dir/results"
: >"$results"
IFS=, read -r -a all_tickets <<<"$tickets_list"
IFS=, read -r -a all_parallel <<<"${parallel_list:--}"
IFS=, read -r -a all_delays <<<"$delay_list"
IFS=, read -r -a all_journals <<<"$journal_list"
combinations=$((${#all_tickets[@]} * ${#all_parallel[@]} * ${#all_delays[@]} * ${#all_journals[@]}))

for tickets in "${all_tickets[@]}"; do
  db="$sim_dir/zrk-$tickets.sqlite"
  "$build/tools/zrk-sample-db/zrk-sample-db" --out "$db" --tickets "$tickets" --seed 7
  start_server "zrk-sqlserver-sim-$tickets" "$build/tools/zrk-sqlserver-sim/zrk-sqlserver-sim" \
    --db "$db" --port 0 --user sa --password bench
  sql_pid=${sim_pids[-1]}
  sql_port=$port

  for parallel in "${all_parallel[@]}"; do
    for delay in "${all_delays[@]}"; do
     for round in $(seq 1 "$repeat"); do
      for journal in "${all_journals[@]}"; do
      run_dir="$sim_dir/run-$tickets-$parallel-$delay-$journal-$round"
      mkdir "$run_dir"
      # A name per run: start_server reads the port from the file of that name.
      start_server "meridan-sim-$tickets-$parallel-$delay-$journal-$round" \
        "$build/tools/meridan-sim/meridan-sim" --port 0 --user admin \
        --password bench --delay "$delay" --dump "$run_dir/meridan.json"
      mn_pid=${sim_pids[-1]}
      mn_port=$port
      parallel_args=()
      [ "$parallel" = - ] || parallel_args=(--parallel "$parallel")
      journal_args=(--no-journal)
      [ "$journal" = off ] || journal_args=(--journal "$run_dir/run.journal")

      status=0
      TICKORA_SOURCE_PASSWORD=bench TICKORA_TARGET_PASSWORD=bench \
        /usr/bin/time -f '%M' -o "$run_dir/peak-kb" \
        "$build/bin/tickora-migrate" --source-port "$sql_port" --target-host 127.0.0.1 \
        --target-port "$mn_port" --target-user admin --no-encryption "${parallel_args[@]}" "${journal_args[@]}" \
        --log "$run_dir/LogFile.txt" --report "$run_dir/report.json" >"$run_dir/migrate.out" \
        || status=$?
      # Status 3 is fine when only the sample's deliberately corrupt file failed.
      if [ $status -ne 0 ] && ! { [ $status -eq 3 ] && sample_faults_only "$run_dir/report.json"; }; then
        cat "$run_dir/migrate.out"
        echo "tickora-migrate ended with status $status" >&2
        exit 1
      fi
      snapshot "$mn_pid" "$run_dir/meridan.json"
      kill "$mn_pid"
      wait "$mn_pid" 2>/dev/null || true
      sim_pids=("$sql_pid")

      items=$(jq '.libraries.Items // [] | length' "$run_dir/meridan.json")
      records=$(jq '[.phases[].succeeded] | add // 0' "$run_dir/report.json")
      ms=$(jq '.durationMs' "$run_dir/report.json")
      ticket_ms=$(jq '[.phases[] | select(.name == "ticket") | .durationMs] | add // 0' \
        "$run_dir/report.json")
      peak_kb=$(tail -n 1 "$run_dir/peak-kb")
      peak_mib=$(awk -v kb="$peak_kb" 'BEGIN { printf "%.1f", kb / 1024 }')

      echo "tickets:              $tickets"
      echo "parallel:             ${parallel/-/not given}"
      echo "delay:                $delay ms"
      echo "journal:              $journal"
      [ "$repeat" -eq 1 ] || echo "run:                  $round of $repeat"
      echo "duration:             $ms ms (ticket phase $ticket_ms ms)"
      echo "items on the server:  $items"
      echo "items per second:     $(rate "$items" "$ms") (ticket phase alone: $(rate "$items" "$ticket_ms"))"
      echo "records per second:   $(rate "$records" "$ms") ($records records in all phases)"
      echo "peak resident memory: $peak_mib MiB ($peak_kb KiB) of tickora-migrate"
      echo
      echo "$tickets $parallel $delay $journal $items $ms $ticket_ms $peak_kb" >>"$results"
      done
     done
    done
  done
  stop_servers
done

if [ "$combinations" -gt 1 ] || [ "$repeat" -gt 1 ]; then
  [ "$repeat" -eq 1 ] || echo "Medians of $repeat runs each."
  # Medians per combination, in the order the combinations ran; with both journal settings, the
  # journal's cost beside the run with it.
  awk '
    function median(list,   n, values, i, j, t) {
      n = split(list, values, " ")
      for (i = 2; i <= n; i++)
        for (j = i; j > 1 && values[j - 1] + 0 > values[j] + 0; j--) {
          t = values[j]; values[j] = values[j - 1]; values[j - 1] = t
        }
      return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
    }
    {
      key = $1 " " $2 " " $3 " " $4
      if (!(key in items)) order[++count] = key
      items[key] = $5
      rate[key] = rate[key] " " ($6 > 0 ? $5 * 1000 / $6 : 0)
      ticketRate[key] = ticketRate[key] " " ($7 > 0 ? $5 * 1000 / $7 : 0)
      peak[key] = peak[key] " " $8
    }
    END {
      print "| tickets | parallel | delay (ms) | journal | items | items/s | items/s (ticket phase) | peak RSS (MiB) | journal cost |"
      print "|--:|--:|--:|:-:|--:|--:|--:|--:|--:|"
      for (i = 1; i <= count; i++) {
        key = order[i]
        split(key, f, " ")
        cost = "-"
        if (f[4] == "on") {
          off = f[1] " " f[2] " " f[3] " off"
          if (off in rate && median(rate[off]) > 0)
            cost = sprintf("%.1f %%", 100 * (1 - median(rate[key]) / median(rate[off])))
        }
        printf "| %s | %s | %s | %s | %s | %.1f | %.1f | %.1f | %s |\n", f[1], f[2], f[3], f[4],
          items[key], median(rate[key]), median(ticketRate[key]), median(peak[key]) / 1024, cost
      }
    }' "$results"
fi
