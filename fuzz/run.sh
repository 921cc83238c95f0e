#!/usr/bin/env bash
# Runs every fuzz target of the build folder $1 (default build-fuzz):
#
#   1. replays the saved inputs of fuzz/regression/<target>/ (each once);
#   2. fuzzes for FUZZ_SECONDS seconds (default 60), starting from the seed
#      corpus in fuzz/corpus/<target> (copied, so the checked-in seeds stay as
#      they are), with the flags of fuzz/<target>.options if there is one.
#
# Fails when a replay or a fuzzing run fails; a crash input is kept in
# fuzz-artifacts/ of the build folder. Prints each target's executions
# and rate. FUZZ_TARGETS (names separated by blanks) limits the run to some
# targets.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
here=$(cd "$(dirname "$0")" && pwd)
artifacts=$(cd "$build" && pwd)/fuzz-artifacts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
found=0
for exe in "$build"/fuzz/fuzz_* "$build"/fuzz_*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")
  name=$(basename "$exe")
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" ${name#fuzz_} "* ]] &&
     [[ " $FUZZ_TARGETS " != *" $name "* ]]; then
    continue
  fi
  found=1
  mkdir -p "$artifacts"
  flags=(-detect_leaks=0 -rss_limit_mb=2048 -artifact_prefix="$artifacts/$name-")
  if [ -f "$here/$name.options" ]; then
    read -r -a extra < "$here/$name.options"
    flags+=("${extra[@]}")
  fi

  regression=("$here/regression/$name"/*)
  if [ -e "${regression[0]}" ]; then
    echo "== $name: replaying ${#regression[@]} saved inputs"
    if ! "$exe" "${flags[@]}" "${regression[@]}" >"$work/$name.replay.log" 2>&1; then
      tail -n 40 "$work/$name.replay.log"
      status=1
      continue
    fi
  fi

  mkdir -p "$work/$name"
  [ -d "$here/corpus/$name" ] && cp -r "$here/corpus/$name/." "$work/$name/"
  echo "== $name for ${seconds}s"
  if ! "$exe" "${flags[@]}" -max_total_time="$seconds" -print_final_stats=1 "$work/$name" \
       >"$work/$name.log" 2>&1; then
    tail -n 40 "$work/$name.log"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$name.log" | tail -n 1)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$work/$name.log" | tail -n 1 || true)
  echo "   ${runs:-?} executions, ${rate:-?}/s; $cov"
done
if [ $found -eq 0 ]; then
  echo "no fuzz targets in $build" >&2
  exit 1
fi
exit $status
