#!/usr/bin/env bash
# Renders the page of the sample log, stat.html, with headless chromium
# (Debian's, installed when missing) to build/page/stat.html.png, and fails
# when chromium exits non-zero, when the PNG is missing or blank, or when the
# page asks for anything beyond its own file: a request it starts (in the
# browser's net log, every request that a document starts has that
# document's origin; the browser's own have none) or a load that its
# Content-Security-Policy refused (on the browser's console). The browser
# resolves no name and reaches no host: every name maps to nothing and every
# connection goes to a closed port of this machine.
#
#   scripts/check-page.sh [WIDTH HEIGHT]    the window, 1280 x 3400 unless given
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
width=${1:-1280}
height=${2:-3400}

if ! command -v chromium >/dev/null; then
  echo "installing: chromium"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq chromium
fi

cmake --preset program >/dev/null
cmake --build build/program --target tvxs >/dev/null
out=$root/build/page
rm -rf "$out"
mkdir -p "$out"
cp examples/torvex.log "$out/"
(cd "$out" && "$root/build/program/tvxs" --html >/dev/null)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
png=$out/stat.html.png
status=0
timeout 120 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync --disable-default-apps \
  --disable-extensions --user-data-dir="$work/profile" \
  --host-resolver-rules="MAP * ~NOTFOUND" --proxy-server="http://127.0.0.1:9" \
  --log-net-log="$work/net.json" --enable-logging=stderr --v=0 \
  --window-size="$width,$height" --screenshot="$png" "file://$out/stat.html" \
  >"$work/chromium.out" 2>"$work/chromium.err" || status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/chromium.err" >&2
  echo "check-page: chromium exited with status $status" >&2
  exit 1
fi

python3 - "$png" "$width" "$height" "$work/net.json" "$work/chromium.err" <<'EOF'
import json
import struct
import sys
import zlib

png, width, height, net_log, console = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
failures = []

# The PNG: its signature, a header of the window's size, and pixels that are
# not all alike. Rows of pixels that are all alike are alike after PNG's
# filters too, so a blank picture has a handful of distinct rows of filtered
# bytes at most; a page of text and charts has hundreds.
try:
    with open(png, "rb") as stream:
        data = stream.read()
except OSError as error:
    data = b""
    failures.append("no PNG: %s" % error)
if data:
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        failures.append("not a PNG")
    else:
        chunks, at = {}, 8
        while at + 8 <= len(data):
            length, kind = struct.unpack(">I4s", data[at : at + 8])
            chunks.setdefault(kind, b"")
            chunks[kind] += data[at + 8 : at + 8 + length]
            at += 12 + length
        w, h, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
        if (w, h) != (width, height):
            failures.append("a PNG of %d x %d, not %d x %d" % (w, h, width, height))
        pixels = zlib.decompress(chunks.get(b"IDAT", b""))
        channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
        stride = 1 + w * channels * depth // 8
        rows = {pixels[i : i + stride] for i in range(0, len(pixels), stride)}
        if len(rows) < 50:
            failures.append("a blank PNG (%d distinct rows)" % len(rows))

# Requests that the page started: their initiator is the page's origin
# ("null" for a file); the browser's own requests have "not an origin".
with open(net_log) as stream:
    log = json.load(stream)
types = {number: name for name, number in log["constants"]["logEventTypes"].items()}
for event in log["events"]:
    params = event.get("params", {})
    if types.get(event["type"]) == "URL_REQUEST_START_JOB" and "url" in params:
        if params.get("initiator") != "not an origin":
            failures.append("the page asked for %s" % params["url"])

# Loads that the page's policy refused, and resources that failed to load.
with open(console, errors="replace") as stream:
    for line in stream:
        if "Content Security Policy" in line or "Failed to load resource" in line:
            failures.append("on the console: " + line.strip())

for failure in failures:
    print("check-page: " + failure, file=sys.stderr)
sys.exit(1 if failures else 0)
EOF
echo "check-page: $png rendered from the sample's page, no request beyond its own file"
