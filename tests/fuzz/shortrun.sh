#!/bin/sh
# shortrun.sh NAME SECONDS: the test of one harness in the fuzzing build. Runs
# scripts/fuzz.sh until SECONDS have passed; a finding fails the test unless
# tests/fuzz/known-findings lists it for this harness (a fault being mended
# elsewhere), in which case the report is shown and fuzzing restarts.
# The runs start from a fixed seed (FUZZSEED, 0 for one from the clock), so
# that a test run shows what the same tree's last run showed; long runs of
# scripts/fuzz.sh explore further.
cd "$(dirname "$0")/../.."
name=$1
seconds=$2
start=$(date +%s)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
while :; do
  left=$((seconds - ($(date +%s) - start)))
  [ "$left" -gt 0 ] || exit 0
  if scripts/fuzz.sh "$name" "$left" -seed="${FUZZSEED:-1}" >"$log" 2>&1; then
    tail -n 12 "$log"
    continue
  fi
  known=""
  while IFS='	' read -r harness pattern; do
    case "$harness" in ''|'#'*) continue ;; esac
    [ "$harness" = "$name" ] && grep -Eq -- "$pattern" "$log" && known=$pattern
  done < tests/fuzz/known-findings
  if [ -z "$known" ]; then
    cat "$log"
    echo "shortrun.sh: new finding in harness $name (see above)"
    exit 1
  fi
  echo "shortrun.sh: known finding in harness $name ($known); going on"
  grep -E "ERROR|runtime error|SUMMARY" "$log" | head -n 3
done
