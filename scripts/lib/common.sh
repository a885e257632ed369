# Shared by the scripts in scripts/: system packages and the build folders.
# shellcheck shell=bash

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Packages needed to build the plug-in.
build_packages=(juce-modules-source cmake ninja-build g++ pkg-config fonts-lato fonts-dejavu-core
                libflac-dev libvorbis-dev ccache)

# Packages needed on top of those to run the whole test suite.
test_packages=(libgtest-dev libbenchmark-dev xvfb xauth python3 python3-venv clang libclang-rt-14-dev
               lilv-utils)

log() { printf '==> %s\n' "$*" >&2; }

# ensure_packages PKG...: installs whichever of the packages are missing. Without root it prints
# the command to run instead and stops.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done

    [ ${#missing[@]} -eq 0 ] && return 0

    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing system packages: ${missing[*]}" >&2
        echo "Install them as root, then run this script again:" >&2
        echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi

    log "Installing system packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

jobs_for_build() { nproc 2>/dev/null || echo 2; }

# configure_and_build DIR CMAKE-ARGS...: configures (once) and builds a Release tree with Ninja.
configure_and_build() {
    local dir="$1"; shift
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        # Rebuilds of JUCE's modules (in other build folders or clones) come from the cache.
        export CCACHE_BASEDIR="$repo_root"
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$repo_root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" >/dev/null
    cmake --build "$dir" --parallel "$(jobs_for_build)"
}
