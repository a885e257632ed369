# The .deb installed on clean Debian 13 and Debian 12 systems: a copy of a bare debootstrap root
# (kept in the Debian 13 cache folder as "clean-RELEASE", never used for anything else) that has
# never seen a build.
# There, `apt-get install ./PACKAGE.deb` has to resolve the dependencies from Debian's archive
# alone, the installed tool has to work, and purging the package has to leave nothing of it.
# Needs root; uses debian13_bootstrap and debian13_run (scripts/lib/debian13.sh).
# shellcheck shell=bash
# Sourced after common.sh and debian13.sh, whose names it uses; it updates the caller's totals.
# shellcheck disable=SC2154,SC2034

# prepare_clean_root RELEASE: makes the bare root of RELEASE (a codename) unless it is there for
# the current mirror.
prepare_clean_root() {
    local release="$1" clean="$debian13_cache/clean-$1" key
    key=$(printf '%s\n' "clean root format 1" "$debian13_mirror" "$release" | sha256sum | cut -c1-16)
    if [ "$(cat "$clean/.vozuzi-root-key" 2>/dev/null)" = "$key" ]; then
        return 0
    fi
    local start new="$debian13_cache/clean-$release.new"
    start=$(date +%s)
    log "Clean $release root: making $clean"
    rm -rf --one-file-system "$new" "$clean"
    debian13_bootstrap "$new" "$release" || return 1
    echo "$key" >"$new/.vozuzi-root-key"
    mv "$new" "$clean"
    log "Clean $release root: made in $(( $(date +%s) - start )) s"
}

# prepare_clean_roots RELEASE...: makes the bare roots of the releases side by side (each mostly
# waits on downloads), ahead of the install checks. Needs root; skipped without.
prepare_clean_roots() {
    if [ "$(id -u)" -ne 0 ]; then
        skip_suite "clean roots" "needs root to make a debootstrap root"
        return 0
    fi
    local release pids=() rc=0
    for release in "$@"; do
        prepare_clean_root "$release" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || rc=1
    done
    return "$rc"
}

# The checks inside the copy, as root there. $1: the .deb's path inside the root; $2: a WAV file.
# shellcheck disable=SC2016
install_check_script='
set -eu
deb="$1"; input="$2"
find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /var/cache \
     -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/log -o -path /run \) -prune \
     -o -print | sort >/tmp/before.txt
apt-get update -qq
apt-get install -y -qq --no-install-recommends "$deb" >/tmp/apt-install.log 2>&1 \
    || { cat /tmp/apt-install.log; echo "FAIL apt-get install could not install the package"; exit 1; }
echo "ok apt-get install: $(grep -c "^Setting up" /tmp/apt-install.log) packages set up"
for file in "/usr/lib/vst3/Vozuzi Davaz.vst3/Contents/x86_64-linux/Vozuzi Davaz.so" \
            "/usr/lib/lv2/Vozuzi Davaz.lv2/manifest.ttl" /usr/bin/vozuzi /usr/bin/vozuzi-davaz \
            /usr/share/applications/vozuzi-davaz.desktop /usr/share/man/man1/vozuzi.1.gz; do
    [ -e "$file" ] || { echo "FAIL not installed: $file"; exit 1; }
done
if ldd /usr/bin/vozuzi-davaz "/usr/lib/vst3/Vozuzi Davaz.vst3/Contents/x86_64-linux/Vozuzi Davaz.so" \
       "/usr/lib/lv2/Vozuzi Davaz.lv2/libVozuzi Davaz.so" | grep "not found"; then
    echo "FAIL libraries missing after the install"; exit 1
fi
echo "ok every binary finds its libraries"
vozuzi info >/tmp/info.txt || { echo "FAIL vozuzi info"; exit 1; }
grep -q "Vozuzi Davaz" /tmp/info.txt || { echo "FAIL vozuzi info names no plug-in"; exit 1; }
echo "ok vozuzi info"
vozuzi render "$input" /tmp/rendered.flac || { echo "FAIL vozuzi render"; exit 1; }
vozuzi measure /tmp/rendered.flac || { echo "FAIL vozuzi measure"; exit 1; }
echo "ok vozuzi render and measure"
rm -f /tmp/rendered.flac
# The host test built on this release loads the installed bundles: a build made on the oldest
# release in a newer one, in the host of another JUCE version. The libraries the package did not bring
# (the host test needs a few more than the plug-in) come from the build root, found by their name,
# and only for the test process.
if [ -x /tmp/host/juce_host_test ]; then
    mkdir -p /tmp/host/lib /tmp/host/home
    # A library found this way can need others in turn: until nothing is missing.
    for round in 1 2 3 4; do
        for lib in $(LD_LIBRARY_PATH=/tmp/host/lib ldd /tmp/host/juce_host_test | awk "/not found/ {print \$1}"); do
            ln -sf "/tmp/host/available/$lib" /tmp/host/lib/
        done
    done
    if HOME=/tmp/host/home LD_LIBRARY_PATH=/tmp/host/lib \
        VOZUZI_VST3_BUNDLE="/usr/lib/vst3/Vozuzi Davaz.vst3" VOZUZI_LV2_BUNDLE="/usr/lib/lv2/Vozuzi Davaz.lv2" \
        /tmp/host/juce_host_test --gtest_filter="Formats/HostedPlugin.*:HostedLv2Plugin.*" \
        --gtest_output=xml:/tmp/host/results.xml >/tmp/host/log.txt 2>&1; then
        echo "host test built here: the installed VST3 and LV2 load and run"
    else
        cat /tmp/host/log.txt; echo "FAIL the host test built here on the installed VST3 and LV2"
    fi
    rm -rf /tmp/host/home
fi
dpkg -L vozuzi-davaz >/tmp/files.txt
apt-get purge -y -qq --autoremove vozuzi-davaz >/tmp/apt-purge.log 2>&1 || { echo "FAIL apt-get purge"; exit 1; }
find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /var/cache \
     -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/log -o -path /run \) -prune \
     -o -print | sort >/tmp/after.txt
left=$(comm -13 /tmp/before.txt /tmp/after.txt)
if [ -n "$left" ]; then
    echo "FAIL left after purging the package and the dependencies it brought:"; echo "$left"; exit 1
fi
echo "ok purging leaves the system as it was"
'

# copy_host_test BINARY BUILD-ROOT DEST: copies the host test built inside BUILD-ROOT to DEST, with
# every library it loads there except the C library's own (DEST/available), which the release
# in the clean root has in the same version.
copy_host_test() {
    local binary="$1" build_root="$2" dest="$3" lib
    mkdir -p "$dest/available"
    cp "$binary" "$build_root/tmp/juce_host_test.ldd"
    for lib in $(chroot "$build_root" ldd /tmp/juce_host_test.ldd | awk '$2 == "=>" && $3 ~ /^\// {print $3}'); do
        case "$(basename "$lib")" in
            libc.so.* | libm.so.* | libpthread.so.* | libdl.so.* | librt.so.* | ld-linux*) ;;
            *) cp -L "$build_root$lib" "$dest/available/" ;;
        esac
    done
    rm -f "$build_root/tmp/juce_host_test.ldd"
    cp "$binary" "$dest/juce_host_test"
}

# run_install_check RELEASE NAME DEB [HOST-TEST BUILD-ROOT]: the checks on a copy of RELEASE's
# clean root, shown as NAME; counts one check per line they print ("ok ..." or "FAIL ..."), and
# the host test's cases when HOST-TEST (built inside BUILD-ROOT, of the same release) is given.
run_install_check() {
    local release="$1" name="$2" deb="$3" host_test="${4:-}" build_root="${5:-}"
    if [ "$(id -u)" -ne 0 ]; then
        skip_suite "$name install" "needs root to make and enter a debootstrap root"
        return 0
    fi
    local start copy output check_status=0
    start=$(date +%s)
    mkdir -p "$debian13_cache"
    if ! prepare_clean_root "$release"; then
        failed=$((failed + 1))
        status=1
        return 0
    fi
    copy=$(mktemp -d "$debian13_cache/install-check.XXXXXX")
    cp -a "$debian13_cache/clean-$release/." "$copy/"
    cp "$deb" "$copy/tmp/package.deb"
    [ -z "$host_test" ] || copy_host_test "$host_test" "$build_root" "$copy/tmp/host"
    # A second of a 440 Hz sine, 16-bit stereo WAV, for the tool to render.
    python3 - "$copy/tmp/input.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)
    w.writeframes(b"".join(struct.pack("<hh", v, v) for v in
                           (int(8000 * math.sin(2 * math.pi * 440 * i / 48000)) for i in range(48000))))
PY
    output=$(debian13_run "$copy" "" sh -c "$install_check_script" sh /tmp/package.deb /tmp/input.wav 2>&1) \
        || check_status=$?
    local results="$debian13_cache/install-check-$release.xml"
    rm -f "$results"
    [ ! -f "$copy/tmp/host/results.xml" ] || cp "$copy/tmp/host/results.xml" "$results"
    rm -rf --one-file-system "$copy"
    sed "s/^/  $name install: /" <<<"$output" >&2
    passed=$((passed + $(echo "$output" | grep -c '^ok ' || true)))
    [ ! -f "$results" ] || count_junit "$results"
    if [ "$check_status" -ne 0 ] || echo "$output" | grep -q '^FAIL'; then
        failed=$((failed + 1))
        status=1
    fi
    log "$name install: $(( $(date +%s) - start )) s"
}
