# Shell helpers for running the simulators from scripts (sourced by scripts/demo and the
# benchmark scripts). The caller sets sim_dir, the folder for their output.

sim_pids=()
port=0

# Stops every simulator started by start_server.
stop_servers() {
  local pid
  for pid in "${sim_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  sim_pids=()
}

# start_server NAME PROGRAM ARGS...: starts a simulator in a session of its own (so that Ctrl+C
# in the terminal reaches only the program in the foreground) and sets port from its
# "listening on" line; its pid is the last of sim_pids.
start_server() {
  local name=$1; shift
  # Emptied here, not by the redirection in the child, which may come after the first look below.
  : >"$sim_dir/$name.out"
  setsid "$@" >"$sim_dir/$name.out" 2>"$sim_dir/$name.err" &
  local pid=$!
  sim_pids+=("$pid")
  local i
  for i in $(seq 1 200); do
    if grep -q '^listening on 127.0.0.1:' "$sim_dir/$name.out" 2>/dev/null; then
      port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$sim_dir/$name.out" | head -n 1)
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "$name did not start:" >&2
  cat "$sim_dir/$name.err" >&2
  return 1
}

# snapshot PID FILE: asks meridan-sim (started with --dump FILE) for its snapshot and waits for it.
snapshot() {
  local pid=$1 dump=$2 i
  rm -f "$dump"
  kill -USR1 "$pid"
  for i in $(seq 1 100); do
    [ -s "$dump" ] && return 0
    sleep 0.1
  done
  echo "meridan-sim wrote no snapshot to $dump" >&2
  return 1
}

# sample_faults_only REPORT: true when the only failed records of a tickora-migrate report are
# the ones zrk-sample-db writes on purpose (a file with corrupt ciphertext fails its ticket).
sample_faults_only() {
  jq -e '[.phases[] | .name as $phase | .errors[] |
          select($phase != "ticket" or .message != "Error decrypting AES data")] | length == 0' \
    "$1" >/dev/null
}
