# Sourced by the build scripts: installs Debian packages and sets up the
# compiler cache.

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
