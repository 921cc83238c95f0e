#!/usr/bin/env bash
# Runs every fuzz target of the build folder $1 for FUZZ_SECONDS seconds each,
# starting from the seed corpus in fuzz/corpus/<target> (copied, so the
# checked-in seeds stay as they are). Fails when a target finds a crash.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for exe in "$build"/fuzz_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  mkdir -p "$work/$name"
  [ -d "$here/corpus/$name" ] && cp -r "$here/corpus/$name/." "$work/$name/"
  echo "== $name for ${seconds}s"
  if ! (cd "$work" && "$exe" -max_total_time="$seconds" -detect_leaks=0 -rss_limit_mb=2048 \
        -print_final_stats=1 "$work/$name" 2>"$work/$name.log"); then
    tail -n 40 "$work/$name.log"
    status=1
  fi
  grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$work/$name.log" | tail -n 2 || true
done
exit $status
