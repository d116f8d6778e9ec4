#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt (only when one is
# missing), then configures and builds. SANITIZE=1 builds with ASan and UBSan
# into a build folder of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t packages < <(grep -Ev '^\s*(#|$)' scripts/packages.txt)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The compiler cache lives outside the checkout so that a fresh clone on the
# same machine rebuilds only what changed.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vellomar-ccache}"
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
ccache --max-size=5G >/dev/null 2>&1 || true

build_dir=build
sanitize=OFF
if [ "${SANITIZE:-0}" = "1" ]; then
  build_dir=build-sanitize
  sanitize=ON
fi
cmake -S . -B "$build_dir" -G Ninja -DSANITIZE="$sanitize" >/dev/null
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}"
