#!/usr/bin/env bash
# Sets up and builds, then runs the main program on the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ -x build/viewer/viewer ]; then
  exec build/viewer/viewer "$@"
fi
echo "Built the libraries and their tests; there is no program to run yet (the viewer is not built so far)."
echo "Run the tests with: ./scripts/test.sh"
