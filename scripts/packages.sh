# Sourced by the build scripts: installs Debian packages, sets up the
# compiler cache and picks the build folder.

# install_packages [extra packages...]: the packages of scripts/packages.txt
# and the extra ones, installed only when one is missing.
install_packages() {
  local packages missing=() p sudo=""
  mapfile -t packages < <(grep -Ev '^\s*(#|$)' scripts/packages.txt)
  for p in "${packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# The compiler cache lives outside the checkout so that a fresh clone on the
# same machine rebuilds only what changed.
use_ccache() {
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vellomar-ccache}"
  export CCACHE_BASEDIR="$PWD"
  export CCACHE_NOHASHDIR=1
  ccache --max-size=5G >/dev/null 2>&1 || true
}

# choose_build: sets build_dir and cmake_options from the environment.
# SANITIZE=1 adds ASan and UBSan; UNITY=1 (CI sets it, see .ci/run) compiles
# the sources in batches with precompiled system headers, which builds from
# nothing in a fraction of the time. A sanitizer build is a unity build unless
# UNITY=0 says otherwise: it is mostly built whole, to be run once, and its
# instrumented compiles are the slowest of all. Each choice has a build folder
# of its own, so switching never rebuilds the others.
choose_build() {
  build_dir=build
  local sanitize=OFF unity=OFF
  local unity_wanted="${UNITY:-0}"
  if [ "${SANITIZE:-0}" = "1" ]; then
    build_dir=build-sanitize
    sanitize=ON
    unity_wanted="${UNITY:-1}"
  fi
  if [ "$unity_wanted" = "1" ]; then
    build_dir="$build_dir-unity"
    unity=ON
  fi
  cmake_options=(-DSANITIZE="$sanitize" -DMIROVA_UNITY="$unity")
}
