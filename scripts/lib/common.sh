# Shared by the scripts in scripts/: system packages and the build folders.
# shellcheck shell=bash
# The package lists and build settings here are read by the scripts that source this file.
# shellcheck disable=SC2034

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Packages needed to build the plug-in.
build_packages=(juce-modules-source cmake ninja-build g++ pkg-config fonts-lato fonts-dejavu-core
                libflac-dev libvorbis-dev ccache
                libsndfile1-dev libebur128-dev)  # the vozuzi tool's audio files and loudness

# Packages needed on top of those to run the whole test suite. The names are the same on Debian 12
# and 13 (libclang-rt-dev: the sanitizer and libFuzzer runtimes of the release's default clang).
test_packages=(libgtest-dev libbenchmark-dev xvfb xauth python3 python3-venv clang libclang-rt-dev
               lilv-utils
               sordi  # tests/host/lv2_metadata.py reads the LV2 metadata with it
               openbox)  # the window manager of the editor tests' virtual display (tests/with-display)

# What scripts/package uses besides the build packages: dpkg-shlibdeps (dpkg-dev), lintian, the
# man page (help2man), the LV2 metadata's validator and schemas (sordi, lv2-dev), the Windows zip.
package_tools=(dpkg-dev lintian help2man sordi lv2-dev python3 zip)

# The pinned formatter and static checker (scripts/format, scripts/tidy): the style is checked
# with these versions, which Debian 12 packages.
lint_packages=(clang-format-14 clang-tidy-14)

# The checkers of the shell scripts and Python files (scripts/lint-scripts).
script_lint_packages=(shellcheck pyflakes3)

log() { printf '==> %s\n' "$*" >&2; }

# The version being built: the one line of VERSION, which CMake reads too.
vozuzi_version() {
    local version
    read -r version <"$repo_root/VERSION" || true
    [ -n "$version" ] || { echo "cannot read the version from $repo_root/VERSION" >&2; return 1; }
    echo "$version"
}

# This machine's Debian release (a codename such as bookworm or trixie).
debian_release() { (. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}"); }

# The Debian archive this machine's apt uses: the URI of its sources for the release itself (not
# its security or updates suites), from /etc/apt/sources.list.d/*.sources (deb822) or the
# one-line lists. The scripts fetch other releases' roots and source packages from there, so
# that they reach Debian wherever and however the machine does.
system_debian_mirror() {
    local release deb822=() lists=() file
    release=$(debian_release)
    for file in /etc/apt/sources.list.d/*.sources; do [ -f "$file" ] && deb822+=("$file"); done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do [ -f "$file" ] && lists+=("$file"); done
    {
        [ ${#deb822[@]} -eq 0 ] || awk -v release="$release" '
            FNR == 1 || /^[[:space:]]*$/ { if (uri != "" && ours) { print uri; exit } uri = ""; ours = 0 }
            tolower($1) == "uris:" { uri = $2 }
            tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == release) ours = 1 }
            END { if (uri != "" && ours) print uri }' "${deb822[@]}"
        [ ${#lists[@]} -eq 0 ] || awk -v release="$release" '
            $1 == "deb" { for (i = 2; i < NF; i++) if ($i ~ /:\/\//) { if ($(i + 1) == release) print $i; break } }' \
            "${lists[@]}"
    } | head -n 1 || true
}

# Totals of the one summary line that scripts/test ends with. Every suite adds its results
# with count_junit (from ctest's own JUnit report) or, for a suite that cannot run here,
# skip_suite; a check that is not a ctest run adds to them directly.
passed=0
failed=0
skipped=0

# count_junit FILE: adds the results of a ctest JUnit report (ctest --output-junit FILE) to
# the totals. A test ctest skipped on purpose (a SKIP_RETURN_CODE or a disabled test) counts
# as skipped; one it could not run counts as failed, and so does a missing or unreadable report.
count_junit() {
    local counts
    if ! counts=$(python3 "$repo_root/scripts/lib/junit_counts.py" "$1"); then
        echo "no readable test report at $1" >&2
        failed=$((failed + 1))
        return
    fi
    local p f s
    read -r p f s <<<"$counts"
    passed=$((passed + p))
    failed=$((failed + f))
    skipped=$((skipped + s))
}

# skip_suite NAME REASON: a suite that cannot run on this machine, shown as skipped with its reason.
skip_suite() {
    echo "$1: skipped ($2)" >&2
    skipped=$((skipped + 1))
}

# print_summary: the summary line.
print_summary() {
    echo "${passed} passed, ${failed} failed, ${skipped} skipped"
}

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

# The compiler cache every native build shares, across build folders and clones: paths inside the
# clone are hashed relative to it (CCACHE_BASEDIR) and the working directory is left out of the
# key of builds with debug information (CCACHE_NOHASHDIR; the cost is a build folder's path in the
# debug information of an object that came from the cache, while stack traces still name the
# source files). Sized for every build a test run makes (Release, both sanitizers, the fuzzer,
# Windows) at once, so that a second run finds them all.
ccache_settings=(CCACHE_BASEDIR="$repo_root" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-25G}")
export "${ccache_settings[@]}"

# Builds run at this CPU priority: scripts/test's background jobs set it to 19, so that their
# builds take only the time the foreground leaves.
build_nice() { nice -n "${VOZUZI_BUILD_NICE:-0}" "$@"; }

# configure_tree DIR CMAKE-ARGS...: configures a tree with Ninja (ccache when available, its
# settings part of the compiler launcher so that a build started by hand finds the same
# entries), Release unless the arguments name another CMAKE_BUILD_TYPE. Configuring an existing
# tree again updates it with the arguments given.
configure_tree() {
    local dir="$1"; shift
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        local with_cache
        with_cache="env;$(IFS=';'; echo "${ccache_settings[*]}");ccache"
        launcher=("-DCMAKE_C_COMPILER_LAUNCHER=$with_cache" "-DCMAKE_CXX_COMPILER_LAUNCHER=$with_cache")
    fi
    cmake -S "$repo_root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" >/dev/null
}

# configure_and_build DIR CMAKE-ARGS...: configures and builds every target of a Release tree.
configure_and_build() {
    configure_tree "$@"
    build_nice cmake --build "$1" --parallel "$(jobs_for_build)"
}

# build_targets DIR TARGET...: builds only the named targets of a configured tree.
build_targets() {
    local dir="$1"; shift
    build_nice cmake --build "$dir" --parallel "$(jobs_for_build)" --target "$@"
}

# The sanitizer suites (scripts/test, and by hand as the README shows), gcc builds at -O1 as the
# sanitizers' documentation suggests.
# - AddressSanitizer + UndefinedBehaviorSanitizer instrument our own sources only, at -O1 with
#   line tables; the framework's sources are compiled exactly as in the Release test build
#   (build/test), so the compiler cache serves them from there and only our code is compiled
#   again. That is where the checks matter: a finding inside the framework could only be
#   suppressed.
# - ThreadSanitizer instruments everything, the framework included: synchronisation it cannot
#   see would show as races that are none. The build type is RelWithDebInfo because JUCE adds
#   -O3 after every other flag in Release builds.
sanitizer_dir="$repo_root/tests/sanitizers"

# AddressSanitizer with LeakSanitizer, and UndefinedBehaviorSanitizer, each finding fatal so
# that it fails the test that triggers it. UB is made fatal at run time (halt_on_error=1) rather
# than compiled in as non-recoverable, because the sanitizer runtime applies suppressions only
# to recoverable checks: with -fno-sanitize-recover a report inside the framework could not be
# suppressed precisely, only by switching the check off for our code too.
# shellcheck disable=SC2054 # the sanitizer list is one argument
asan_cmake_args=(-DVOZUZI_BUILD_TESTS=ON -DVOZUZI_SANITIZE=address,undefined -DVOZUZI_SANITIZE_FRAMEWORK=OFF
                 "-DVOZUZI_SANITIZE_OWN_OPTIONS=-O1;-g1")
asan_env=(ASAN_OPTIONS="detect_leaks=1:strict_init_order=1"
          LSAN_OPTIONS="suppressions=$sanitizer_dir/lsan.supp:print_suppressions=0"
          UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$sanitizer_dir/ubsan.supp")

# ThreadSanitizer; the first report ends the process with a failing status.
tsan_cmake_args=(-DVOZUZI_BUILD_TESTS=ON -DVOZUZI_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo
                 "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG"
                 "-DCMAKE_C_FLAGS=-g1" "-DCMAKE_CXX_FLAGS=-g1")
tsan_env=(TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$sanitizer_dir/tsan.supp")
