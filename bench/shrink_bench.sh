#!/bin/bash
# Shrink throughput against Info-ZIP zip -1 over two sets of about 30 MB:
# C headers from /usr/include and shared libraries from
# /usr/lib/x86_64-linux-gnu. Builds the Release libraries and the in-process
# driver bench/shrink_bench.cpp, then reports MB/s, the time ratio (Shrink
# time / zip -1 time; the target is 1.0 or less), compressed sizes and peak
# memory of both. The machine may be shared, so the ratio is taken on CPU
# time (user + system) of the two processes, best of three runs each; wall
# times are shown as well.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
scratch=$(mktemp -d /tmp/shrink-bench-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
limit=${BENCH_BYTES:-31457280}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target tarvo_core >/dev/null
g++ -std=c++20 -O2 -Wall -Wextra -I"$root/src" "$root/bench/shrink_bench.cpp" \
  "$build/libtarvo_core.a" "$build/libtarvo_shared.a" -o "$scratch/shrink_bench"

# Regular files in a stable order until the limit is reached.
pick() {
  find "$@" -type f -size +0 -printf '%s %p\n' 2>/dev/null | LC_ALL=C sort -k2 |
    awk -v limit="$limit" '{ size = $1; sub(/^[0-9]+ /, "", $0) }
      size <= limit / 4 { print; total += size } total >= limit { exit }' || true
}
pick /usr/include -name '*.h' > "$scratch/headers"
pick /usr/lib/x86_64-linux-gnu -maxdepth 1 -name '*.so*' > "$scratch/libs"

for set in headers libs; do
  list=$scratch/$set
  cat $(cat "$list") > /dev/null  # warm the page cache for both runs
  # Best of three runs each (the machine may be shared).
  best1=; best2=
  for run in 1 2 3; do
    /usr/bin/time -f "%e %M %U %S" -o "$scratch/t" "$scratch/shrink_bench" "$scratch/" < "$list" > "$scratch/r1"
    read -r w r u s < "$scratch/t"
    c=$(echo "$u + $s" | bc)
    if [ -z "$best1" ] || [ "$(echo "$c < $best1" | bc)" = 1 ]; then best1=$c; wall1=$w; rss1=$r; fi
    rm -f "$scratch/z.zip"
    /usr/bin/time -f "%e %M %U %S" -o "$scratch/t" zip -1 -q -X "$scratch/z.zip" -@ < "$list"
    read -r w r u s < "$scratch/t"
    c=$(echo "$u + $s" | bc)
    if [ -z "$best2" ] || [ "$(echo "$c < $best2" | bc)" = 1 ]; then best2=$c; wall2=$w; rss2=$r; fi
  done
  read -r _ files _ in _ out _ es _ secs < "$scratch/r1"
  zsize=$(unzip -Zt "$scratch/z.zip" | sed -E 's/.* ([0-9]+) bytes compressed.*/\1/')
  awk -v set="$set" -v files="$files" -v bin="$in" -v out="$out" -v es="$es" -v secs="$secs" \
      -v w1="$wall1" -v w2="$wall2" -v c1="$best1" -v c2="$best2" -v r1="$rss1" -v r2="$rss2" -v z="$zsize" 'BEGIN {
    mb = bin / 1048576;
    printf "%s: %d files, %.1f MB\n", set, files, mb;
    printf "  shrink: %.2f s CPU, %.2f s wall, %.1f MB/s CPU; out %d (%.1f%%), -es %d; peak RSS %d KB\n",
      c1, w1, mb / c1, out, 100 * out / bin, es, r1;
    printf "  zip -1: %.2f s CPU, %.2f s wall, %.1f MB/s CPU; out %d (%.1f%%); peak RSS %d KB\n",
      c2, w2, mb / c2, z, 100 * z / bin, r2;
    printf "  time ratio shrink/zip -1: %.2f CPU (wall %.2f); size ratio -es/zip -1: %.2f\n",
      c1 / c2, w1 / w2, es / z;
  }'
done
