#!/usr/bin/env bash
# Lists an archive of 65,000 stored entries with `tarvo -v` (and, for
# comparison, `unzip -l`) and prints the wall-clock times. Target: under 2 s.
# Usage: bench/listing_bench.sh [build-folder]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A stored-entries archive written directly: 65,000 small entries in a few
# directories, with realistic name lengths.
python3 - "$work/BIG.ZIP" <<'PY'
import struct, sys, zlib
entries = 65000
out = bytearray()
central = bytearray()
for i in range(entries):
    name = ("dir%02d/sub%03d/file%05d.txt" % (i % 37, i % 211, i)).encode()
    data = (b"line %d\n" % i) * (1 + i % 5)
    crc = zlib.crc32(data)
    offset = len(out)
    date = ((2001 - 1980) << 9) | ((1 + i % 12) << 5) | (1 + i % 28)
    time = ((i % 24) << 11) | ((i % 60) << 5) | (i % 30)
    out += struct.pack("<IHHHHHIIIHH", 0x04034b50, 10, 0, 0, time, date, crc,
                       len(data), len(data), len(name), 0) + name + data
    central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 0x0014, 10, 0, 0, time,
                           date, crc, len(data), len(data), len(name), 0, 0, 0, 0,
                           0x20, offset) + name
start = len(out)
out += central
out += struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, entries, entries, len(central), start, 0)
open(sys.argv[1], "wb").write(out)
PY

cd "$work"
seconds() { local s=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; echo "$(date +%s.%N) - $s" | bc; }
echo "archive: $(stat -c %s BIG.ZIP) bytes, 65000 entries"
for args in "-v" "-vn" "-vt"; do
  echo "tarvo $args:  $(seconds "$build/tarvo" $args BIG.ZIP) s"
done
echo "unzip -l:  $(seconds unzip -l BIG.ZIP) s"
# The listing must be complete: 65000 entry lines and the right count.
count=$("$build/tarvo" -v BIG.ZIP | tail -n 1 | awk '{print $NF}')
[ "$count" = "65000" ] || { echo "unexpected listing count: $count" >&2; exit 1; }
