#!/usr/bin/env bash
# The real programs against Info-ZIP zip on the same files, in one run:
#   tarvo -a -es (Shrink)            against zip -1
#   tarvo -a     (default choice)    against zip -6
# over three sets copied into a scratch tree: about 30 MB of C headers, about
# 30 MB of shared libraries, and 3,800 small headers. Each command runs three
# times; the median wall time, the CPU time of that run, the peak memory and
# the archive size are reported, with the time ratio tarvo / zip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tarvo=$root/build/tarvo
[ -x "$tarvo" ] || (cd "$root" && make >/dev/null)
scratch=$(mktemp -d /tmp/archive-bench-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
limit=${BENCH_BYTES:-31457280}

# Copies regular files (in a stable order) into $1 until $2 bytes or $3 files.
stage() {
  local dest=$1 bytes=$2 count=$3; shift 3
  mkdir -p "$dest"
  find "$@" -type f -size +0 -printf '%s %p\n' 2>/dev/null | LC_ALL=C sort -k2 |
    awk -v limit="$bytes" -v most="$count" '{ size = $1; sub(/^[0-9]+ /, "", $0) }
      size <= limit / 4 { print; total += size; n++ } total >= limit || n >= most { exit }' |
    while read -r f; do
      rel=${f#/}
      mkdir -p "$dest/$(dirname "$rel")"
      cp "$f" "$dest/$rel"
    done
}
stage "$scratch/headers" "$limit" 1000000 /usr/include -name '*.h'
stage "$scratch/libs" "$limit" 1000000 /usr/lib/x86_64-linux-gnu -maxdepth 1 -name '*.so*'
stage "$scratch/small" 1000000000 3800 /usr/include -name '*.h' -size -8k

# Runs "$@" in $dir three times; prints "median-wall cpu peak-kb".
measure() {
  local dir=$1 archive=$2; shift 2
  local runs=()
  for i in 1 2 3; do
    rm -f "$archive"
    (cd "$dir" && /usr/bin/time -f '%e %U %S %M' -o "$scratch/time" "$@" >/dev/null 2>&1) || true
    read -r wall user sys peak < "$scratch/time"
    runs+=("$wall $(echo "$user + $sys" | bc) $peak")
  done
  printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p
}

printf '%-8s %-14s %8s %8s %8s %12s %7s\n' set command wall cpu peakKB size ratio
for set in headers libs small; do
  dir=$scratch/$set
  mb=$(du -sm "$dir" | cut -f1)
  for pair in "-es|-1" "|-6"; do
    topt=${pair%%|*}; zopt=${pair##*|}
    read -r zw zc zm <<<"$(measure "$dir" "$scratch/z.zip" zip -q -r "$zopt" "$scratch/z.zip" .)"
    zs=$(stat -c %s "$scratch/z.zip")
    read -r tw tc tm <<<"$(measure "$dir" "$scratch/t.zip" "$tarvo" -a -r -p $topt "$scratch/t.zip" '*.*')"
    ts=$(stat -c %s "$scratch/t.zip")
    ratio=$(echo "scale=2; $tw / $zw" | bc)
    printf '%-8s %-14s %8s %8s %8s %12s %7s\n' "$set(${mb}M)" "zip $zopt" "$zw" "$zc" "$zm" "$zs" ""
    printf '%-8s %-14s %8s %8s %8s %12s %7s\n' "" "tarvo -a $topt" "$tw" "$tc" "$tm" "$ts" "$ratio"
  done
done
