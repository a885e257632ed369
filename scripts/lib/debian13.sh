# The Debian 13 lane of scripts/test: the Release build and the ctest suite inside a Debian 13
# (trixie) root, so that a Debian 12 machine tests the code on JUCE 8 as well.
#
# The root is made with debootstrap from Debian's archive and kept outside the clone (default
# /var/cache/vozuzi/debian13/root, VOZUZI_DEBIAN13_CACHE moves it). It is reused while its
# package list is unchanged and made afresh when the list changes. A ccache folder beside it
# keeps the compiler cache between runs. The clone is bind-mounted into the root at its own
# path, in a mount namespace of the lane's own: every mount ends with the lane, however it ends,
# and the host never sees them. Needs root (debootstrap, mount, chroot).
# shellcheck shell=bash
# Sourced after common.sh, whose names it uses.
# shellcheck disable=SC2154

debian13_cache="${VOZUZI_DEBIAN13_CACHE:-/var/cache/vozuzi/debian13}"
# The Debian archive the roots come from: this machine's own (VOZUZI_DEBIAN_MIRROR overrides it).
debian13_mirror="${VOZUZI_DEBIAN_MIRROR:-$(system_debian_mirror)}"

# Everything the lane builds and runs: the build packages (named alike on Debian 12 and 13) and
# the test packages except clang, which only the sanitizer and fuzz suites of the Debian 12
# lane use.
debian13_packages=("${build_packages[@]}" libgtest-dev libbenchmark-dev xvfb xauth python3 python3-venv
                   openbox sordi
                   ardour)  # Debian 13's Ardour 8, for tests/ardour/run

# Identifies a root's contents: made again whenever this changes.
debian13_root_key() {
    printf '%s\n' "root format 1" "$debian13_mirror" "${debian13_packages[@]}" | sha256sum | cut -c1-16
}

# debian13_enter ROOT CLONE CCACHE COMMAND...: runs COMMAND as root inside ROOT, with /proc, /sys
# and /dev mounted, CLONE (if not empty) bind-mounted at its own path and CCACHE at
# /var/cache/ccache. Meant to run in a private mount namespace (debian13_run); it still unmounts
# on every way out, so that nothing stays mounted even where the namespace outlives it.
debian13_enter() {
    set -eu
    local root="$1" clone="$2" ccache_dir="$3"
    shift 3
    debian13_mounts=()
    unmount_all() {
        local i
        for ((i = ${#debian13_mounts[@]} - 1; i >= 0; i--)); do
            umount -R "${debian13_mounts[i]}" 2>/dev/null || umount -R -l "${debian13_mounts[i]}" || true
        done
    }
    trap unmount_all EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP

    mount -t proc proc "$root/proc"
    debian13_mounts+=("$root/proc")
    mount --rbind /sys "$root/sys"
    debian13_mounts+=("$root/sys")
    mount --rbind /dev "$root/dev"
    debian13_mounts+=("$root/dev")
    if [ -n "$clone" ]; then
        mkdir -p "$root$clone"
        mount --bind "$clone" "$root$clone"
        debian13_mounts+=("$root$clone")
    fi
    mkdir -p "$ccache_dir" "$root/var/cache/ccache"
    mount --bind "$ccache_dir" "$root/var/cache/ccache"
    debian13_mounts+=("$root/var/cache/ccache")
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    # The host's own certificate authorities (a TLS-inspecting proxy's, for example), so that pip
    # reaches PyPI from inside as it does outside.
    local cert changed=0
    for cert in /usr/local/share/ca-certificates/*.crt; do
        [ -f "$cert" ] || continue
        mkdir -p "$root/usr/local/share/ca-certificates"
        cmp -s "$cert" "$root$cert" || { cp "$cert" "$root$cert"; changed=1; }
    done
    [ "$changed" -eq 0 ] || chroot "$root" update-ca-certificates >/dev/null 2>&1 || true

    local status=0
    chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        DEBIAN_FRONTEND=noninteractive CCACHE_DIR=/var/cache/ccache VOZUZI_BUILD_NICE="${VOZUZI_BUILD_NICE:-0}" \
        "$@" || status=$?
    return "$status"
}

# debian13_run ROOT CLONE COMMAND...: debian13_enter in a mount namespace of its own.
debian13_run() {
    local root="$1" clone="$2" propagation=private
    shift 2
    # Inside a chroot whose root is not a mount point (a container or a test system made with
    # debootstrap), / cannot be made private; the mounts are then undone by debian13_enter alone.
    unshare --mount --propagation private true 2>/dev/null || propagation=unchanged
    unshare --mount --propagation "$propagation" -- \
        bash -c "$(declare -f debian13_enter); debian13_enter \"\$@\"" debian13_enter \
        "$root" "$clone" "$debian13_cache/ccache" "$@"
}

# debian13_bootstrap DIR [RELEASE]: a minimal Debian system in DIR (debootstrap's minbase), the
# start of every Debian 13 root; RELEASE (default trixie) makes another release's. Its log goes
# beside DIR.
debian13_bootstrap() {
    ensure_packages debootstrap
    [ -n "$debian13_mirror" ] || { echo "no Debian archive found in this machine's apt sources; set VOZUZI_DEBIAN_MIRROR" >&2; return 1; }
    mkdir -p "$debian13_cache"
    debootstrap --variant=minbase --include=ca-certificates,eatmydata "${2:-trixie}" "$1" "$debian13_mirror" \
        >"$1.debootstrap.log" 2>&1 \
        || { echo "debootstrap failed; see $1.debootstrap.log" >&2; return 1; }
    rm -f "$1.debootstrap.log"
}

# debian13_prepare_root: makes the root unless one with the current package list is there.
debian13_prepare_root() {
    local root="$debian13_cache/root" key
    key="$(debian13_root_key)"
    if [ "$(cat "$root/.vozuzi-root-key" 2>/dev/null)" = "$key" ]; then
        log "Debian 13 root: reusing $root"
        return 0
    fi

    local start new="$debian13_cache/root.new"
    start=$(date +%s)
    log "Debian 13 root: making $root (none yet, or its package list changed)"
    ensure_packages debootstrap
    mkdir -p "$debian13_cache"
    rm -rf --one-file-system "$new" "$root"
    debian13_bootstrap "$new" || return 1
    # Nobody reads documentation in a test root; leaving it out saves unpacking time.
    printf '%s\n' 'path-exclude=/usr/share/doc/*' 'path-exclude=/usr/share/man/*' \
        'path-exclude=/usr/share/info/*' 'path-exclude=/usr/share/locale/*' \
        >"$new/etc/dpkg/dpkg.cfg.d/01-vozuzi-nodoc"
    debian13_run "$new" "" sh -c 'apt-get update -qq && eatmydata apt-get install -y -qq --no-install-recommends "$@" && apt-get clean' \
        sh "${debian13_packages[@]}" >"$debian13_cache/apt.log" 2>&1 \
        || { echo "installing the packages failed; see $debian13_cache/apt.log" >&2; return 1; }
    echo "$key" >"$new/.vozuzi-root-key"
    mv "$new" "$root"
    log "Debian 13 root: made in $(( $(date +%s) - start )) s"
}

# run_debian13_lane: the lane, counted into the summary. Skipped without root.
run_debian13_lane() {
    if [ "$(id -u)" -ne 0 ]; then
        skip_suite "Debian 13 lane" "needs root to make and enter its debootstrap root"
        return 0
    fi
    if [ "$(debian_release)" = trixie ]; then
        skip_suite "Debian 13 lane" "this machine runs Debian 13: the main lane is that lane"
        return 0
    fi

    local lane_start lane_status=0 dir="$repo_root/build/debian13"
    lane_start=$(date +%s)
    mkdir -p "$debian13_cache"
    # One lane at a time per root: a second run waits rather than changing the root under the first.
    exec {debian13_lock}>"$debian13_cache/lock"
    flock "$debian13_lock"

    if ! debian13_prepare_root; then
        echo "Debian 13 lane: could not make the root" >&2
        failed=$((failed + 1))
        status=1
        exec {debian13_lock}>&-
        return 0
    fi

    log "Debian 13 lane: building and testing in $dir"
    rm -f "$dir/ctest-junit.xml"
    # shellcheck disable=SC2016 # expanded inside the root
    debian13_run "$debian13_cache/root" "$repo_root" bash -c '
        set -e
        # shellcheck source=common.sh
        source "$1/scripts/lib/common.sh"
        cd "$repo_root"
        echo "JUCE $(dpkg-query -W -f="\${Version}" juce-modules-source) on $(. /etc/os-release && echo "$PRETTY_NAME")" >&2
        configure_and_build build/debian13 -DVOZUZI_BUILD_TESTS=ON
        cd build/debian13
        ctest --output-on-failure --timeout 1800 -j "$(jobs_for_build)" --output-junit "$PWD/ctest-junit.xml"' \
        bash "$repo_root" || lane_status=$?

    # The build's LV2 in Debian 13's Ardour 8 (tests/ardour/run), with the LV2 session kept from
    # 0.1.1. (The VST3 is left out here: Ardour 8.12 aborts loading or closing a session with this
    # JUCE 8 build of it, "FATAL: exception not rethrown".)
    local ardour_start
    ardour_start=$(date +%s)
    rm -f "$dir"/ardour/ardour-*.xml
    debian13_run "$debian13_cache/root" "$repo_root" env VZ_FORMATS=LV2 \
        "$repo_root/tests/ardour/run" "$dir" "$dir/ardour" || lane_status=$?
    log "Debian 13 lane: Ardour 8: $(( $(date +%s) - ardour_start )) s"
    exec {debian13_lock}>&-

    count_junit "$dir/ctest-junit.xml"
    for report in LV2 LV2-0.1.1; do count_junit "$dir/ardour/ardour-$report.xml"; done
    [ "$lane_status" -eq 0 ] || status=$lane_status
    log "Debian 13 lane: $(( $(date +%s) - lane_start )) s"
}
