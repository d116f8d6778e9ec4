# Sourced by the build scripts: installs Debian packages, sets up the
# compiler cache and picks the build folder.

# package_list <file>: the packages a list names, one a line.
package_list() {
  grep -Ev '^\s*(#|$)' "$1"
}

# install_packages [packages...]: the program's packages (scripts/packages.txt)
# and the ones given, installed only when one is missing. One dpkg-query for
# all, so that a run with everything installed loses no time here.
install_packages() {
  local packages missing sudo=""
  mapfile -t packages < <(package_list scripts/packages.txt)
  packages+=("$@")
  mapfile -t missing < <(
    dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
      awk '$NF == "installed" { print $1 }' |
      sort -u | comm -23 <(printf '%s\n' "${packages[@]}" | sort -u) -)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# install_test_packages [packages...]: the program's and the tests' packages
# (scripts/test-packages.txt), and the ones given.
install_test_packages() {
  local tests
  mapfile -t tests < <(package_list scripts/test-packages.txt)
  install_packages "${tests[@]}" "$@"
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
# SANITIZE=1 adds ASan and UBSan, SANITIZE=thread ThreadSanitizer. A unity
# build (UNITY=1) compiles the sources in batches with precompiled system
# headers, which builds from nothing in a fraction of the time; it is the
# default for a new checkout, while a checkout that already has the
# one-file-a-unit folder build/ (and no build-unity/) keeps building there.
# UNITY=0 asks for build/ (one file a unit, the short edit-build loop). A
# sanitizer build is a unity build unless UNITY=0 says otherwise: it is
# mostly built whole, to be run once, and its instrumented compiles are the
# slowest of all. Each choice has a build folder of its own, so switching
# never rebuilds the others.
choose_build() {
  build_dir=build
  local sanitize=OFF tsan=OFF unity=OFF
  local unity_wanted="${UNITY:-}"
  if [ -z "$unity_wanted" ]; then
    unity_wanted=1
    if [ -f build/CMakeCache.txt ] && [ ! -f build-unity/CMakeCache.txt ]; then unity_wanted=0; fi
  fi
  if [ "${SANITIZE:-0}" = "1" ]; then
    build_dir=build-sanitize
    sanitize=ON
    unity_wanted="${UNITY:-1}"
  elif [ "${SANITIZE:-0}" = "thread" ]; then
    build_dir=build-tsan
    tsan=ON
    unity_wanted="${UNITY:-1}"
  fi
  if [ "$unity_wanted" = "1" ]; then
    build_dir="$build_dir-unity"
    unity=ON
  fi
  cmake_options=(-DSANITIZE="$sanitize" -DMIROVA_TSAN="$tsan" -DMIROVA_UNITY="$unity")
}
