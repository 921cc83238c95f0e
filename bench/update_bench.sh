#!/usr/bin/env bash
# Adds a 50 MB tree of files (text-like and random, in nested directories)
# with `tarvo -a -r -p` and with Info-ZIP `zip -r` (default level) and
# `zip -0 -r` (store only) in the same run, and reports the wall time, peak
# memory and archive size of each (best of three runs), and the time ratios.
#
# Usage: bench/update_bench.sh [tarvo binary]   (default build/tarvo)
set -euo pipefail
cd "$(dirname "$0")/.."
TARVO=$(realpath "${1:-build/tarvo}")
[ -x "$TARVO" ] || { echo "no tarvo binary at $TARVO (run make first)" >&2; exit 1; }
command -v zip >/dev/null || { echo "Info-ZIP zip is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 50 MB: 400 files of 125,000 bytes in 20 directories, half text-like, half
# random bytes.
python3 - "$work/tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(1)
words = b"the archive of files and entry zip compress data to header name value".split()
for d in range(20):
    sub = os.path.join(root, "dir%02d" % d, "sub%d" % (d % 3))
    os.makedirs(sub, exist_ok=True)
    for f in range(20):
        path = os.path.join(sub, "file%02d.%s" % (f, "txt" if f % 2 else "bin"))
        if f % 2:
            out = bytearray()
            while len(out) < 125000:
                out += rng.choice(words) + (b"\n" if rng.random() < 0.1 else b" ")
            data = bytes(out[:125000])
        else:
            data = rng.randbytes(125000)
        with open(path, "wb") as fh:
            fh.write(data)
PY

measure() {  # label, directory, command...
  local label=$1 dir=$2
  shift 2
  local log="$work/time.$label"
  (cd "$dir" && /usr/bin/time -v "$@" >/dev/null 2>"$log.err") 2>/dev/null || true
  local secs kb
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log.err")
  kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log.err")
  # m:ss.cc to seconds
  secs=$(echo "$secs" | awk -F: '{ if (NF == 3) print $1*3600+$2*60+$3; else print $1*60+$2 }')
  echo "$label $secs $kb"
}

best() {  # label, directory, runs, command...: the fastest of `runs` runs
  local label=$1 dir=$2 runs=$3
  shift 3
  local line bestLine="" bestSecs=999999
  for _ in $(seq "$runs"); do
    rm -f "$work/t.zip" "$work/z.zip"
    line=$(measure "$label" "$dir" "$@")
    secs=$(echo "$line" | awk '{print $2}')
    if awk -v a="$secs" -v b="$bestSecs" 'BEGIN {exit !(a < b)}'; then
      bestSecs=$secs
      bestLine=$line
    fi
  done
  echo "$bestLine"
}

t=$(best tarvo "$work/tree" 3 "$TARVO" -a -r -p ../t.zip)
tsize=$(stat -c %s "$work/t.zip")
z=$(best zip "$work/tree" 3 zip -q -r ../z.zip .)
zsize=$(stat -c %s "$work/z.zip")
s=$(best zip0 "$work/tree" 3 zip -q -0 -r ../z.zip .)
ssize=$(stat -c %s "$work/z.zip")
read -r _ ts tk <<<"$t"
read -r _ zs zk <<<"$z"
read -r _ ss sk <<<"$s"
printf '%-24s %8s s %8s KB peak %11s bytes\n' "tarvo -a -r -p" "$ts" "$tk" "$tsize"
printf '%-24s %8s s %8s KB peak %11s bytes\n' "zip -r" "$zs" "$zk" "$zsize"
printf '%-24s %8s s %8s KB peak %11s bytes\n' "zip -0 -r" "$ss" "$sk" "$ssize"
awk -v a="$ts" -v b="$zs" -v c="$ss" 'BEGIN {
  if (b > 0) printf "time ratio tarvo / zip -r:  %.2f\n", a / b
  if (c > 0) printf "time ratio tarvo / zip -0:  %.2f\n", a / c
}'
rm -f "$work/t.zip"
(cd "$work/tree" && "$TARVO" -a -r -p ../t.zip >/dev/null)
unzip -tq "$work/t.zip" >/dev/null && echo "tarvo's archive passes unzip -t"
