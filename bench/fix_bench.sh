#!/usr/bin/env bash
# Repairs a 200 MB archive made by Info-ZIP zip from generated files and
# reports the time and peak memory of the Release build of tarvofix, next to
# `zip -FF` (Info-ZIP's own salvage of the same archive) as a yardstick.
#
# Usage: bench/fix_bench.sh [size in MB, default 200]   (run `make` first)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fix="$root/build/tarvofix"
[ -x "$fix" ] || { echo "build/tarvofix missing: run make first" >&2; exit 1; }
mb=${1:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Half text (deflates well), half random (stored): files of 64 KiB to 4 MiB.
mkdir src
python3 - "$mb" <<'PY'
import os, random, sys
total = int(sys.argv[1]) * 1024 * 1024
r = random.Random(7)
words = [b"archive", b"entry", b"header", b"repair", b"data", b"the", b"of", b"zip"]
n = made = 0
while made < total:
    size = r.randint(64 * 1024, 4 * 1024 * 1024)
    if n % 2:
        data = os.urandom(size)
    else:
        data = b" ".join(r.choice(words) for _ in range(size // 6))[:size]
    with open(f"src/f{n:05d}.{'bin' if n % 2 else 'txt'}", "wb") as f:
        f.write(data)
    made += len(data)
    n += 1
PY
# Stored, so the archive has the size asked for; the repair copies bytes
# either way.
(cd src && zip -q -0 -r ../IN.ZIP .)
size=$(stat -c %s IN.ZIP)
entries=$(unzip -Z1 IN.ZIP | wc -l)
# Damage: cut the central directory off, as an interrupted write would.
python3 - <<'PY'
import struct
d = open("IN.ZIP", "rb").read()
end = d.rfind(b"PK\x05\x06")
start = struct.unpack_from("<I", d, end + 16)[0]
open("CUT.ZIP", "wb").write(d[:start])
PY
sync

measure() {  # label, command...
  local label=$1; shift
  /usr/bin/time -v "$@" >/dev/null 2>time.txt || { cat time.txt; exit 1; }
  local secs user sys rss
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' time.txt)
  user=$(awk -F': ' '/User time/ {print $2}' time.txt)
  sys=$(awk -F': ' '/System time/ {print $2}' time.txt)
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' time.txt)
  printf '%-28s wall %-8s user %-6s sys %-6s peak RSS %6s KiB\n' "$label" "$secs" "$user" "$sys" "$rss"
}

echo "archive: $((size / 1024 / 1024)) MB, $entries entries"
measure "tarvofix (sound archive)" "$fix" IN.ZIP
unzip -tq REPAIRED.ZIP >/dev/null && echo "  unzip -t: ok"
rm -f REPAIRED.ZIP
measure "tarvofix (directory cut)" "$fix" CUT.ZIP
unzip -tq REPAIRED.ZIP >/dev/null && echo "  unzip -t: ok"
rm -f REPAIRED.ZIP
measure "zip -FF (directory cut)" sh -c "yes | zip -FF CUT.ZIP --out OUT.ZIP"
unzip -tq OUT.ZIP >/dev/null && echo "  unzip -t: ok"
