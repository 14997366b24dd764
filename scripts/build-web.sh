#!/usr/bin/env bash
# Builds the browser page into build-web/site: index.html, the program as
# vusk.js (Emscripten, the WebAssembly inside), the xterm.js widget and
# fflate (the .zip of the saved files) from npm at the versions
# web/package-lock.json pins.
# Needs Debian's emscripten and npm.
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian's emscripten finds its JavaScript tools (acorn) among Debian's
# Node.js modules, where a Node.js from elsewhere does not look.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

npm ci --prefix web --no-audit --no-fund --loglevel=error
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release
cmake --build build-web -j "$(nproc)"

site=build-web/site
rm -rf "$site"
mkdir -p "$site"
cp web/index.html web/page.js web/page.css build-web/vusk.js "$site"/
cp web/node_modules/@xterm/xterm/lib/xterm.js web/node_modules/@xterm/xterm/css/xterm.css "$site"/
cp web/node_modules/fflate/umd/index.js "$site"/fflate.js
echo "The page: $site/index.html"
