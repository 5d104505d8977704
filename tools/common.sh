# Shared by the run and test commands: installs what the build needs, then configures and builds.
set -euo pipefail

QORVEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QORVEL_BUILD="${QORVEL_BUILD:-$QORVEL_ROOT/build}"

# The compiler cache takes the checkout's paths as relative ones, so that another clone of the tree
# hits too, and accepts the precompiled headers (without the sloppiness it refuses every unit that
# uses one: most of the build).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$QORVEL_ROOT}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# A hit still hashes every header the unit read and its precompiled header (tens of megabytes); the
# inode cache keeps those hashes from one unit to the next, which makes a hit several times cheaper.
export CCACHE_INODECACHE="${CCACHE_INODECACHE:-true}"

# Debian packages the build, the tests and the programs need.
QORVEL_PACKAGES=(
  cmake ninja-build g++ ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins breeze-icon-theme fonts-dejavu-core libfontconfig-dev
  qt6-multimedia-dev qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev pkexec
  hunspell-en-us
  libssl-dev heimdal-multidev libsqlite3-dev zlib1g-dev libgif-dev libpng-dev
  libpoppler-qt6-dev libpoppler-private-dev
  libtiff-dev libtiff-tools
  libmpg123-dev
  libgtest-dev
  clang libclang-rt-dev
  heimdal-kdc
  tzdata
  python3 python3-icalendar python3-dateutil python3-pil
  ghostscript
  xvfb xauth
  cups-daemon cups-client cups-server-common
  desktop-file-utils
)

say() { printf '==> %s\n' "$*"; }

install_packages() {
  local missing=() name status p
  # One query for all of them: a process for each costs seconds on a busy machine.
  local -A installed=()
  while read -r name status; do
    [ "$status" = "install ok installed" ] && installed[$name]=1
  done < <(dpkg-query -W -f='${Package} ${Status}\n' "${QORVEL_PACKAGES[@]}" 2>/dev/null || true)
  for p in "${QORVEL_PACKAGES[@]}"; do
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    say "all required packages are installed"
    return
  fi
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  say "installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build_tree() {
  say "configuring in $QORVEL_BUILD"
  # Optimised, without debug information, which would cost a third of the build's time.
  cmake -S "$QORVEL_ROOT" -B "$QORVEL_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DQORVEL_TEST_BATCHES=ON >/dev/null
  say "building"
  cmake --build "$QORVEL_BUILD" --parallel "$(nproc)"
}
