# Shared by the scripts in scripts/: system packages and the build folders.
# shellcheck shell=bash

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

# The pinned formatter and static checker (scripts/format, scripts/tidy): the style is checked
# with these versions, which Debian 12 packages.
lint_packages=(clang-format-14 clang-tidy-14)

log() { printf '==> %s\n' "$*" >&2; }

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
    if ! counts=$(python3 - "$1" <<'PY'
import sys
import xml.etree.ElementTree as ET
passed = failed = skipped = 0
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    skip = case.find("skipped")
    if case.find("failure") is not None or case.find("error") is not None:
        failed += 1
    elif skip is not None:
        message = skip.get("message", "")
        if "SKIP" in message or "Disabled" in message:
            skipped += 1
        else:
            failed += 1
    else:
        passed += 1
print(passed, failed, skipped)
PY
    ); then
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

# Builds with debug information (the sanitizer and fuzz builds) share ccache's entries between
# build folders and clones: ccache would otherwise add the working directory to the key of every
# such compile. The cost is a build folder's path in the objects' debug information where the
# object came from the cache; stack traces still name the source files.
export CCACHE_NOHASHDIR=true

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

# configure_tree DIR CMAKE-ARGS...: configures a tree with Ninja (ccache when available), Release
# unless the arguments name another CMAKE_BUILD_TYPE. Configuring an existing tree again updates
# it with the arguments given.
configure_tree() {
    local dir="$1"; shift
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        # Rebuilds of JUCE's modules (in other build folders or clones) come from the cache.
        export CCACHE_BASEDIR="$repo_root"
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$repo_root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" >/dev/null
}

# configure_and_build DIR CMAKE-ARGS...: configures and builds every target of a Release tree.
configure_and_build() {
    configure_tree "$@"
    cmake --build "$1" --parallel "$(jobs_for_build)"
}

# build_targets DIR TARGET...: builds only the named targets of a configured tree.
build_targets() {
    local dir="$1"; shift
    cmake --build "$dir" --parallel "$(jobs_for_build)" --target "$@"
}

# The sanitizer suites (scripts/test, and by hand as the README shows). Both are gcc builds of
# the tests with every target instrumented, at -O1 as the sanitizers' documentation suggests: the
# same checks as at -O3 in 40 % less compile time (a cold run of the AddressSanitizer suite took
# 31 min at -O3 and 19 at -O1 on two cores). The build type is RelWithDebInfo because JUCE adds
# -O3 after every other flag in Release builds.
sanitizer_dir="$repo_root/tests/sanitizers"
sanitizer_build_type=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
                      "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG"
                      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG")

# AddressSanitizer with LeakSanitizer, and UndefinedBehaviorSanitizer, each finding fatal so
# that it fails the test that triggers it. UB is made fatal at run time (halt_on_error=1) rather
# than compiled in as non-recoverable, because the sanitizer runtime applies suppressions only
# to recoverable checks: with -fno-sanitize-recover a report inside the framework could not be
# suppressed precisely, only by switching the check off for our code too.
asan_cmake_args=(-DVOZUZI_BUILD_TESTS=ON -DVOZUZI_SANITIZE=address,undefined "${sanitizer_build_type[@]}"
                 "-DCMAKE_C_FLAGS=-g1" "-DCMAKE_CXX_FLAGS=-g1")
asan_env=(ASAN_OPTIONS="detect_leaks=1:strict_init_order=1"
          LSAN_OPTIONS="suppressions=$sanitizer_dir/lsan.supp:print_suppressions=0"
          UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$sanitizer_dir/ubsan.supp")

# ThreadSanitizer; the first report ends the process with a failing status.
tsan_cmake_args=(-DVOZUZI_BUILD_TESTS=ON -DVOZUZI_SANITIZE=thread "${sanitizer_build_type[@]}"
                 "-DCMAKE_C_FLAGS=-g1" "-DCMAKE_CXX_FLAGS=-g1")
tsan_env=(TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$sanitizer_dir/tsan.supp")
