#!/usr/bin/env bash
# Implode speed against Info-ZIP zip -6 on the same files.
#
# Sets: about 30 MB of C headers from /usr/include, about 30 MB of shared
# libraries from /usr/lib/x86_64-linux-gnu, and 3,800 small headers. For each
# set the in-process driver (bench/implode_bench.cpp) and `zip -6 -r -q` run
# RUNS times; medians, the time ratio, compressed sizes and peak memory are
# printed. Times are CPU seconds (user + system), which other work on a
# shared machine disturbs less than elapsed time.
#
#   bash bench/implode_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-3}

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target tarvo_core tarvo_shared >/dev/null
g++ -std=c++20 -O3 -DNDEBUG -Isrc bench/implode_bench.cpp build/libtarvo_core.a build/libtarvo_shared.a \
  -o build/implode_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Copies files from a list (one path per line on stdin) into $1 until $2
# bytes are reached, keeping names unique.
gather() {
  local dest=$1 limit=$2 total=0 n=0
  mkdir -p "$dest"
  while IFS= read -r f; do
    local s
    s=$(stat -c %s "$f")
    [ "$s" -gt 0 ] || continue
    cp "$f" "$dest/$n-$(basename "$f")"
    total=$((total + s)); n=$((n + 1))
    [ "$total" -lt "$limit" ] || break
  done
}

find /usr/include -type f -name '*.h' | sort | gather "$work/headers" 30000000 || true
find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' -size -4M | sort | gather "$work/libs" 30000000 || true
find /usr/include -type f -name '*.h' -size -8k | sort | head -3800 | gather "$work/small" 1000000000 || true

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for set in headers libs small; do
  dir="$work/$set"
  files=$(find "$dir" -type f | wc -l)
  bytes=$(du -sb "$dir" | cut -f1)
  ours=() theirs=()
  for _ in $(seq "$RUNS"); do
    /usr/bin/time -f '%U %S %M' -o "$work/t1" build/implode_bench "$dir" >"$work/out1"
    ours+=("$(awk '{print $1 + $2}' "$work/t1")")
    rm -f "$work/z.zip"
    /usr/bin/time -f '%U %S %M' -o "$work/t2" zip -6 -r -q "$work/z.zip" "$dir"
    theirs+=("$(awk '{print $1 + $2}' "$work/t2")")
  done
  a=$(printf '%s\n' "${ours[@]}" | median)
  b=$(printf '%s\n' "${theirs[@]}" | median)
  ratio=$(awk -v a="$a" -v b="$b" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')
  echo "== $set: $files files, $bytes bytes"
  echo "   implode: $(cat "$work/out1")"
  echo "   implode median ${a}s, peak $(cut -d' ' -f3 "$work/t1") KB"
  echo "   zip -6   median ${b}s, peak $(cut -d' ' -f3 "$work/t2") KB, archive $(stat -c %s "$work/z.zip") bytes"
  echo "   time ratio implode / zip -6: $ratio"
done
