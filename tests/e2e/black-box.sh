# Source it in a black-box test script of the built module: what such scripts share to start the
# module as the host does, watch its windows and read what the substitute service received.
# Expects `runner` (TAVREL_MODULE_RUNNER, empty for the Linux build) and `service_port` (the
# substitute service's port; its control interface answers there).

host_path() { # Wine shows the Unix file system as drive Z:
  if [ -n "$runner" ]; then local p=$1; printf 'Z:%s' "${p//\//\\}"; else printf '%s' "$1"; fi
}
visible_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
wait_for() { # condition, tenths of a second
  for _ in $(seq 1 "$2"); do eval "$1" && return 0; sleep 0.1; done
  return 1
}
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

control() { curl -s -f -o /dev/null "http://127.0.0.1:$service_port/_control/$1"; }
calls_of() { # how many calls of an operation the service received
  curl -s "http://127.0.0.1:$service_port/_control/requests" |
    python3 -c 'import json,sys; print(sum(r.get("operation") == sys.argv[1] for r in json.load(sys.stdin)))' "$1"
}
received() { # what the service received, one name per request: the operation, or PDF
  curl -s "http://127.0.0.1:$service_port/_control/requests" | python3 -c '
import json, sys
print(" ".join("PDF" if r.get("path", "").startswith("/pdf/") else r["operation"]
               for r in json.load(sys.stdin)
               if r.get("operation") or r.get("path", "").startswith("/pdf/")))'
}

# The fitter's desktop in the folder given: the stand-in browser first on PATH (it prices the
# quote and records each address it gets in browser.log), runtime and data folders of the run's
# own, and the host's two files, fresh, in host/ (named in config and lines).
fitter_desktop() { # folder
  local demo
  demo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools/demo" && pwd)"
  mkdir -p "$1/bin" "$1/host"
  ln -sf "$demo/stand-in-browser.sh" "$1/bin/xdg-open"
  export PATH="$1/bin:$PATH" TAVREL_BROWSER_LOG="$1/browser.log"
  unset BROWSER DEFAULT_BROWSER
  export XDG_RUNTIME_DIR="$1/runtime" XDG_DATA_HOME="$1/data"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  : > "$1/browser.log"
  config="$1/host/config.ini" lines="$1/host/lignes.xml"
  cp "$demo/first-run.ini" "$config"
  printf 'previous lines' > "$lines"
}

# Starts the module as the host does, with the host's two files (as Windows paths for the
# Windows build) and its output in work/module.log (before_module_starts is window-usable.sh's):
# sets pid, and main to its window once it shows (empty when it has not within 30 s).
start_module() { # lines, config
  before_module_starts
  ${runner:+"$runner"} "$module" "$(host_path "$1")" "$(host_path "$2")" \
    > "$work/module.log" 2>&1 < /dev/null &
  pid=$!
  wait_for '[ -n "$(visible_window "^Configurateur Tavrel")" ]' 300
  main=$(visible_window "^Configurateur Tavrel")
}

# Ends the module started as `pid` if it still runs (under Wine it may not heed SIGTERM).
stop_module() {
  if [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null
    sleep 2
    kill -9 "$pid" 2>/dev/null
  fi
}

# The newest journal in the folder `journals` (journal_folder of window-usable.sh), and whether
# it holds a line matching a pattern.
journal() { cat "$(ls -d "$journals"/* 2>/dev/null | tail -n 1)" 2>/dev/null; }
journal_has() { journal | grep -q "$1"; }
