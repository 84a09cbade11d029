# Starts and stops the substitute web service on 127.0.0.1 for the demo and the end-to-end test.
# Source it, then: start_substitute_service PORT STATE_DIR LOG; stop_substitute_service.

substitute_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../substitute-service" && pwd)"
substitute_pid=""

start_substitute_service() {
  local port=$1 state=$2 log=$3
  mkdir -p "$state"
  if curl -s -o /dev/null "http://127.0.0.1:$port/"; then
    echo "Port $port on 127.0.0.1 is already taken; stop what listens there first." >&2
    return 1
  fi
  TAVREL_SUBSTITUTE_STATE="$state" php -S "127.0.0.1:$port" -t "$substitute_dir" \
    "$substitute_dir/router.php" > "$log" 2>&1 &
  substitute_pid=$!
  for _ in $(seq 1 100); do
    curl -s -f -o /dev/null "http://127.0.0.1:$port/api/index.php?wsdl" && return 0
    sleep 0.1
  done
  echo "The substitute service did not start; see $log" >&2
  return 1
}

stop_substitute_service() {
  if [ -n "$substitute_pid" ]; then
    kill "$substitute_pid" 2>/dev/null || true
    wait "$substitute_pid" 2>/dev/null || true
    substitute_pid=""
  fi
}
