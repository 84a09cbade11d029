# Source it in a black-box test script: `check DESCRIPTION COMMAND…` runs the command and counts
# it as passed or failed, printing "ok: …" or "FAIL: …"; `checks_summary` prints the closing
# line "N passed, N failed" and succeeds only when none failed.
passed=0 failed=0
check() { # description, command...
  local description=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok: $description"
  else
    failed=$((failed + 1))
    echo "FAIL: $description"
  fi
}
checks_summary() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
}
