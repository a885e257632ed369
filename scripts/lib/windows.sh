# The Windows lane of scripts/test: the Windows build (scripts/build-windows) run under Wine and
# compared with the Linux build of the same sources. Runs where Debian's JUCE 7 and MinGW-w64 are
# available (Debian 12); elsewhere it shows as skipped with the reason.
#
# Wine runs with a prefix of its own in build/windows/wine, no display and its debug output off.
# Results: the host-level test (tests/host/juce_host_test.cpp, built for Windows) against the
# Windows VST3, the tool's checks (tests/windows/wine_checks.py), the editor in a real window on a
# virtual display at 100 % and 150 % (tests/windows/editor_window.py, screenshots in
# build/windows/editor-window), and the installer in a fresh prefix (tests/windows/
# installer_checks.py), each test case counted from their JUnit reports.
#
# Prefixes are copies of a pristine one (build/windows/wine-pristine, made once per Wine version
# with wineboot, about 13 s): a copy takes about 3 s.
# shellcheck shell=bash
# Sourced after common.sh, whose names it uses.
# shellcheck disable=SC2154

# shellcheck source=mingw.sh
source "$repo_root/scripts/lib/mingw.sh"

windows_test_packages=(wine64 python3 libsndfile1 xvfb openbox x11-apps "${windows_installer_packages[@]}")

# wine_prefix_copy DIR: DIR becomes a new Wine prefix, a copy of the pristine one (made first where
# it is missing or from another Wine version).
wine_prefix_copy() {
    local dir="$1" pristine="$repo_root/build/windows/wine-pristine" version
    version=$(/usr/lib/wine/wine64 --version 2>/dev/null)
    if [ "$(cat "$pristine/.vozuzi-wine" 2>/dev/null)" != "$version" ]; then
        log "Making a pristine Wine prefix ($version)"
        rm -rf "$pristine"
        env "${wine_env[@]}" WINEPREFIX="$pristine" /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
        # wineboot goes on working after it returns; -w waits for the server to end.
        env "${wine_env[@]}" WINEPREFIX="$pristine" /usr/lib/wine/wineserver -w
        echo "$version" >"$pristine/.vozuzi-wine"
    fi
    rm -rf "$dir"
    cp -a "$pristine" "$dir"
}

# windows_step WHAT: logs the time the lane's previous step took, then WHAT.
windows_step() {
    local now
    now=$(date +%s)
    [ -z "${windows_step_start:-}" ] || log "  (that took $(( now - windows_step_start )) s)"
    windows_step_start=$now
    [ -z "$1" ] || log "$1"
}

# run_windows_lane LINUX_TOOL: LINUX_TOOL is the Linux build of vozuzi to compare with.
run_windows_lane() {
    local linux_tool="$1" reason lane_start build_dir wine_env lane_status=0
    reason=$(mingw_unavailable_reason)
    if [ -n "$reason" ]; then
        skip_suite "Windows under Wine" "$reason"
        return 0
    fi

    lane_start=$(date +%s)
    build_dir="$repo_root/build/windows"
    windows_step "Building for Windows"
    if ! "$repo_root/scripts/build-windows" >&2; then
        echo "Windows lane: the build failed" >&2
        failed=$((failed + 1))
        status=1
        return 0
    fi
    ensure_packages "${windows_test_packages[@]}"

    # No Mono, no Gecko, and no menu entries or desktop files for the build machine's own desktop
    # from the Start-menu shortcuts that the installer makes.
    wine_env=(WINEPREFIX="$build_dir/wine" WINEARCH=win64 WINEDEBUG=-all
              WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" DISPLAY= WAYLAND_DISPLAY=)
    if [ ! -f "$build_dir/wine/system.reg" ]; then
        windows_step "Making the Wine prefix"
        wine_prefix_copy "$build_dir/wine"
    fi
    # One Wine server for the tests without a display. By default the server ends with each
    # program and the next one starts it again: right after the prefix was made, such a start was
    # seen to take 10 s instead of under one. The first program of a server starts Wine's
    # services, which keep that program's standard output and error open: it is one whose output
    # nobody waits for (a test that captures a program's output waits for the end of it).
    env "${wine_env[@]}" /usr/lib/wine/wineserver -w
    env "${wine_env[@]}" /usr/lib/wine/wineserver -p
    env "${wine_env[@]}" /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1

    windows_step "The host-level test under Wine, against the Windows VST3"
    local vst3 report="$build_dir/juce_host_test.xml"
    vst3=$(env "${wine_env[@]}" /usr/lib/wine/wine64 winepath -w \
        "$build_dir/VozuziDavaz_artefacts/Release/VST3/Vozuzi Davaz.vst3/Contents/x86_64-win/Vozuzi Davaz.vst3")
    rm -f "$report"
    env "${wine_env[@]}" VOZUZI_VST3_BUNDLE="$vst3" /usr/lib/wine/wine64 \
        "$build_dir/tests/host/juce_host_test.exe" "--gtest_output=xml:$(env "${wine_env[@]}" \
        /usr/lib/wine/wine64 winepath -w "$report")" >&2 || lane_status=$?
    count_junit "$report"

    windows_step "The tool under Wine, compared with the Linux build"
    report="$build_dir/wine-checks.xml"
    rm -f "$report"
    env "${wine_env[@]}" python3 "$repo_root/tests/windows/wine_checks.py" "$build_dir/tools/vozuzi.exe" \
        "$linux_tool" "$build_dir/wine-checks" "$report" || lane_status=$?
    count_junit "$report"

    env "${wine_env[@]}" /usr/lib/wine/wineserver -k 2>/dev/null || true

    # The editor needs a server that knows the display: editor_window.py starts its own.
    windows_step "The editor in a window under Wine on a virtual display, at 100 % and 150 %"
    report="$build_dir/editor-window/editor-window.xml"
    rm -f "$report"
    env "${wine_env[@]}" VOZUZI_DISPLAY_SCREEN=3600x2400x24 "$repo_root/tests/with-display" \
        python3 "$repo_root/tests/windows/editor_window.py" "$build_dir/tests/windows/editor_window_test.exe" \
        "$build_dir/editor-window" "$report" || lane_status=$?
    count_junit "$report"

    windows_step "The installer under Wine, in a fresh prefix"
    local version installers="$build_dir/installers" installer older
    version=$(vozuzi_version)
    # The installer scripts/package has just made from these binaries, or a new one.
    installer="$repo_root/dist/vozuzi-davaz-$version-windows-x64-setup.exe"
    if [ ! -f "$installer" ] || [ -n "$(find "$build_dir/VozuziDavaz_artefacts/Release" "$build_dir/tools/vozuzi.exe" \
                                        "$repo_root/packaging/windows" -type f -newer "$installer" | head -1)" ]; then
        installer=$(make_windows_installer "$build_dir" "$installers" "$version") || installer=
    fi
    if [ -n "$installer" ] && older=$(make_windows_installer "$build_dir" "$installers" 0.0.1 zlib); then
        wine_prefix_copy "$build_dir/wine-install"
        report="$build_dir/installer-checks.xml"
        rm -f "$report" "$build_dir/installer-checks/juce_host_test-installed.xml"
        env "${wine_env[@]}" WINEPREFIX="$build_dir/wine-install" python3 "$repo_root/tests/windows/installer_checks.py" \
            "$installer" "$older" "$build_dir/tests/host/juce_host_test.exe" "$build_dir/installer-checks" "$report" \
            || lane_status=$?
        count_junit "$report"
        count_junit "$build_dir/installer-checks/juce_host_test-installed.xml"
        env "${wine_env[@]}" WINEPREFIX="$build_dir/wine-install" /usr/lib/wine/wineserver -k 2>/dev/null || true
    else
        echo "Windows lane: the installer could not be made" >&2
        failed=$((failed + 1))
        lane_status=1
    fi

    [ "$lane_status" -eq 0 ] || [ "$status" -ne 0 ] || status=$lane_status
    windows_step ""
    windows_step_start=
    log "Windows lane: $(( $(date +%s) - lane_start )) s"
}
