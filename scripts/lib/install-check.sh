# The .deb installed on clean Debian 13 and Debian 12 systems: a copy of a bare debootstrap root
# (kept in the Debian 13 cache folder as "clean-RELEASE", never used for anything else) that has
# never seen a build.
# There, `apt-get install ./PACKAGE.deb` has to resolve the dependencies from Debian's archive
# alone, the installed tool has to work, and purging the package has to leave nothing of it.
# Needs root; uses debian13_bootstrap and debian13_run (scripts/lib/debian13.sh).
# shellcheck shell=bash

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

# run_install_check RELEASE NAME DEB: the checks on a copy of RELEASE's clean root, shown as NAME;
# counts one check per line they print ("ok ..." or "FAIL ...").
run_install_check() {
    local release="$1" name="$2" deb="$3"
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
    rm -rf --one-file-system "$copy"
    echo "$output" | sed "s/^/  $name install: /" >&2
    passed=$((passed + $(echo "$output" | grep -c '^ok ' || true)))
    if [ "$check_status" -ne 0 ] || echo "$output" | grep -q '^FAIL'; then
        failed=$((failed + 1))
        status=1
    fi
    log "$name install: $(( $(date +%s) - start )) s"
}
