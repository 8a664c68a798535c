#!/usr/bin/env bash
# The whole test command: builds with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset ci >/dev/null
cmake --build --preset ci
ctest --preset ci
