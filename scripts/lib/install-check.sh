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
    python3 "$repo_root/scripts/lib/sine_wav.py" "$copy/tmp/input.wav"
    cp "$repo_root/scripts/lib/install-check-in-root.sh" "$copy/tmp/install-check.sh"
    output=$(debian13_run "$copy" "" sh /tmp/install-check.sh /tmp/package.deb /tmp/input.wav 2>&1) \
        || check_status=$?
    local results="$debian13_cache/install-check-$release.xml"
    rm -f "$results"
    [ ! -f "$copy/tmp/host/results.xml" ] || cp "$copy/tmp/host/results.xml" "$results"
    rm -rf --one-file-system "$copy"
    awk -v prefix="  $name install: " '{ print prefix $0 }' <<<"$output" >&2
    passed=$((passed + $(echo "$output" | grep -c '^ok ' || true)))
    [ ! -f "$results" ] || count_junit "$results"
    if [ "$check_status" -ne 0 ] || echo "$output" | grep -q '^FAIL'; then
        failed=$((failed + 1))
        status=1
    fi
    log "$name install: $(( $(date +%s) - start )) s"
}
