#!/usr/bin/env bash
# Whole jobs, one after the other, through a front that announces keep-alive (the module keeps
# its connections and opens others ahead, so some still wait when it ends): once each module
# has ended, and a moment later, the service must have received each call of the job exactly
# once, and nothing after the job's last call.
# Usage (under xvfb-run): nothing-after-the-end.sh MODULE PORT [JOBS=5]
# With TAVREL_MODULE_RUNNER set (tools/windows/wine-run.sh), MODULE is the Windows build.
set -u
module=$1 port=$2 jobs=${3:-5}
here="$(cd "$(dirname "$0")" && pwd)"
tools="$here/../../tools/demo"
work=$(mktemp -d /tmp/tavrel-end.XXXXXX)
source "$tools/service.sh"
front=""
trap '[ -n "$front" ] && kill "$front" 2>/dev/null; stop_substitute_service; rm -rf "$work"' EXIT
source "$here/../common/checks.sh"

runner=${TAVREL_MODULE_RUNNER:-}
source "$here/black-box.sh"
service_port=$(free_port)
start_substitute_service "$service_port" "$work/state" "$work/service.log" ||
  { echo "0 passed, 1 failed"; exit 1; }
python3 "$here/idle-close-front.py" "$port" "$service_port" 60000 "$work/front.log" 5 &
front=$!
for _ in $(seq 1 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/api/index.php?wsdl" && break
  sleep 0.1
done
export XDG_DATA_HOME="$work/data"

expected="Auth InitCde GoToIdweb Auth GetPrintUrl PDF GetDevisDetail"
for job in $(seq 1 "$jobs"); do
  curl -s -f -o /dev/null "http://127.0.0.1:$service_port/_control/clear-requests"
  mkdir -p "$work/job$job/host"
  cp "$tools/first-run.ini" "$work/job$job/host/config.ini"
  "$tools/drive-headless.sh" "$module" "$work/job$job/host/lignes.xml" \
    "$work/job$job/host/config.ini" "$work/job$job" > "$work/job$job.log" 2>&1
  ended=$(received)
  sleep 2
  later=$(received)
  check "job $job: the module ended with each call received once" test "$ended" = "$expected"
  check "job $job: nothing reached the service after it ended" test "$later" = "$expected"
  if [ "$later" != "$expected" ]; then echo "received: $later"; cat "$work/job$job.log"; fi
done
check "connections were kept (the module ended with some waiting)" \
  bash -c '[ "$(grep -c connection "$1")" -lt "$(grep -c relayed "$1")" ]' _ "$work/front.log"
checks_summary
