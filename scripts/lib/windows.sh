# The Windows lane of scripts/test: the Windows build (scripts/build-windows) run under Wine and
# compared with the Linux build of the same sources. Runs where Debian's JUCE 7 and MinGW-w64 are
# available (Debian 12); elsewhere it shows as skipped with the reason.
#
# Wine runs with a prefix of its own in build/windows/wine (made on first use), no display and
# its debug output off. Results: the host-level test (tests/host/juce_host_test.cpp, built for
# Windows) against the Windows VST3, and the tool's checks (tests/windows/wine_checks.py), each
# test case counted from their JUnit reports.
# shellcheck shell=bash

# shellcheck source=mingw.sh
source "$repo_root/scripts/lib/mingw.sh"

windows_test_packages=(wine64 python3)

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
    log "Building for Windows"
    if ! "$repo_root/scripts/build-windows" >&2; then
        echo "Windows lane: the build failed" >&2
        failed=$((failed + 1))
        status=1
        return 0
    fi
    ensure_packages "${windows_test_packages[@]}"

    wine_env=(WINEPREFIX="$build_dir/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
              DISPLAY= WAYLAND_DISPLAY=)
    if [ ! -f "$build_dir/wine/system.reg" ]; then
        log "Making the Wine prefix"
        env "${wine_env[@]}" /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
    fi
    # One Wine server for the whole lane, started once the new prefix has finished setting itself
    # up (wineboot goes on working after it returns; -w waits for that). By default the server ends
    # with each program and the next one starts it again: right after the prefix was made, such a
    # start was seen to take 10 s instead of under one.
    env "${wine_env[@]}" /usr/lib/wine/wineserver -w
    env "${wine_env[@]}" /usr/lib/wine/wineserver -p

    log "The host-level test under Wine, against the Windows VST3"
    local vst3 report="$build_dir/juce_host_test.xml"
    vst3=$(env "${wine_env[@]}" /usr/lib/wine/wine64 winepath -w \
        "$build_dir/VozuziDavaz_artefacts/Release/VST3/Vozuzi Davaz.vst3/Contents/x86_64-win/Vozuzi Davaz.vst3")
    rm -f "$report"
    env "${wine_env[@]}" VOZUZI_VST3_BUNDLE="$vst3" /usr/lib/wine/wine64 \
        "$build_dir/tests/host/juce_host_test.exe" "--gtest_output=xml:$(env "${wine_env[@]}" \
        /usr/lib/wine/wine64 winepath -w "$report")" >&2 || lane_status=$?
    count_junit "$report"

    log "The tool under Wine, compared with the Linux build"
    report="$build_dir/wine-checks.xml"
    rm -f "$report"
    env "${wine_env[@]}" python3 "$repo_root/tests/windows/wine_checks.py" "$build_dir/tools/vozuzi.exe" \
        "$linux_tool" "$build_dir/wine-checks" "$report" || lane_status=$?
    count_junit "$report"

    env "${wine_env[@]}" /usr/lib/wine/wineserver -k 2>/dev/null || true
    [ "$lane_status" -eq 0 ] || [ "$status" -ne 0 ] || status=$lane_status
    log "Windows lane: $(( $(date +%s) - lane_start )) s"
}
