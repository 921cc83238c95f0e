#!/usr/bin/env bash
# Runs every benchmark script bench/*_bench.sh in turn.
set -euo pipefail
cd "$(dirname "$0")"
status=0
for script in ./*_bench.sh; do
  [ -e "$script" ] || continue
  echo "== ${script#./}"
  bash "$script" "$@" || status=1
done
exit $status
