#!/usr/bin/env bash
# The Standalone app starts under a virtual X display, stays up, and quits cleanly when asked
# (SIGINT, as a terminal's Ctrl-C or a session manager would).
set -u
app="$1"

if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is not installed" >&2
    exit 1
fi

# shellcheck disable=SC2016 # the script's own variables, expanded where it runs
xvfb-run -a bash -c '
    app="$1"
    "$app" >/dev/null 2>&1 &
    pid=$!
    sleep 4
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        echo "the app exited by itself during start-up (status $?)" >&2
        exit 1
    fi
    kill -INT "$pid"
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid"
        echo "the app did not quit within 5 s of SIGINT" >&2
        exit 1
    fi
    wait "$pid"
    status=$?
    echo "the app quit with status $status"
    exit "$status"
' _ "$app"
