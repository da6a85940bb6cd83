#!/bin/sh
# Builds the report server, creates the demo SQLite database in a demo home
# folder (samples/home) and runs a sample report with breaks and summaries.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 4)" --target vexosql10s vexodslogin vexomail postie vexoengine vexopw
sh scripts/demo_home.sh build samples/home
