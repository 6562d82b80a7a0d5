#!/usr/bin/env bash
# Usage: scripts/build-web.sh
#
# Builds the browser page into build/web/: index.html, its style, script and
# logic, and kiveu-worker.js, the worker that holds kivtool's core compiled
# to WebAssembly by Debian's emscripten (the `web` preset), the module inside
# the script so that the page works from file:// as from any static server,
# offline. As root it installs the Debian packages it needs.
#
# Takes about 3 minutes with two cores (45 seconds with 15).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/usage.bash
no_arguments "$@"

scripts/install-deps.sh build tool web
# The tests compare the page with the native kivtool of the sample build
# (the one scripts/run-sample.sh makes, brought up to date here), which
# needs nothing more.
cmake --preset sample >/dev/null
cmake --build --preset sample --target kivtool
# Debian's emscripten runs its optimizer with the node here.
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web
rm -rf build/web
mkdir -p build/web
cp build/web-module/web/site/* build/web/
echo "build/web/index.html: open it in a browser"
