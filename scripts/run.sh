#!/usr/bin/env bash
# Sets up and builds, then starts the viewer: on the given arguments, or on
# the sample model the build writes beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
bash scripts/setup.sh
choose_build
if [ $# -eq 0 ]; then
  set -- "$build_dir/viewer/sample.qdx"
fi
exec "$build_dir/viewer/vellomar-viewer" "$@"
