#!/bin/sh
# The install check inside a copy of a clean Debian root, as root there (scripts/lib/install-check.sh
# copies it in and runs it): installs the .deb with apt, checks what it installed and that the tool
# works, runs the host test built on this release against the installed plug-ins where one was
# copied to /tmp/host, and purges the package. Prints one line per check, "ok ..." or "FAIL ...".
# $1: the .deb's path inside the root; $2: a WAV file.
set -eu
deb="$1"
input="$2"

# Every file of the system but the ones that change by themselves.
list_system_files() {
    find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /var/cache \
        -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/log -o -path /run \) -prune \
        -o -print | sort
}

list_system_files >/tmp/before.txt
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
    for _ in 1 2 3 4; do
        for lib in $(LD_LIBRARY_PATH=/tmp/host/lib ldd /tmp/host/juce_host_test | awk '/not found/ {print $1}'); do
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
list_system_files >/tmp/after.txt
left=$(comm -13 /tmp/before.txt /tmp/after.txt)
if [ -n "$left" ]; then
    echo "FAIL left after purging the package and the dependencies it brought:"; echo "$left"; exit 1
fi
echo "ok purging leaves the system as it was"
