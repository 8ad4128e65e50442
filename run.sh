#!/usr/bin/env bash
# Installs what is missing, builds and starts zr80-config.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
cmake --preset release >/dev/null
cmake --build --preset release --target zr80-config zr80ctl
exec build/release/src/app/zr80-config "$@"
