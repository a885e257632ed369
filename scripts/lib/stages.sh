# The stages of scripts/test. A stage runs in a subshell of its own with its own totals and leaves
# them, with its start and end times, in build/ci/NAME.result; the summary adds them up and shows
# each stage's wall time on a line. Stages run one after another in the foreground (their output
# as it comes), or in background jobs beside it (in_background: one stage or a chain of them, the
# output kept in build/ci/JOB.log and printed whole when the job is waited for), so that what
# mostly waits (the network, the disk, a single core) overlaps with what compiles. Builds in a
# background job run at the lowest CPU priority (VOZUZI_BUILD_NICE, read by scripts/lib/common.sh):
# the foreground is the run's critical path, and the background fills the cores it leaves idle.
# shellcheck shell=bash
# Sourced after common.sh, whose names it uses.
# shellcheck disable=SC2154

ci_dir="$repo_root/build/ci"
declare -A stage_jobs=()
stage_run_start=$(date +%s)

# A fresh results folder for this run.
stage_init() {
    rm -rf "$ci_dir"
    mkdir -p "$ci_dir"
    stage_run_start=$(date +%s)
}

# _stage_body NAME FUNCTION ARGS...: runs FUNCTION with zeroed totals and writes them out, with
# where it ran. A function that fails without counting a failure counts as one failure.
_stage_body() {
    local name="$1" start rc=0
    shift
    passed=0 failed=0 skipped=0 status=0
    start=$(date +%s)
    "$@" || rc=$?
    if [ "$rc" -ne 0 ]; then
        [ "$status" -ne 0 ] || status=$rc
        [ "$failed" -ne 0 ] || failed=1
    fi
    # The CPU seconds (user + system) of this subshell and of everything it waited for, from bash's
    # `times`, which has to run in this shell rather than in a command substitution's.
    times >"$ci_dir/$name.times"
    local cpu
    cpu=$(awk '{ for (i = 1; i <= NF; i++) { split($i, t, "m"); cpu += t[1] * 60 + t[2] } }
               END { printf "%d", cpu + 0.5 }' "$ci_dir/$name.times")
    echo "$passed $failed $skipped $status $start $(date +%s) $cpu ${stage_job:-}" >"$ci_dir/$name.result"
}

# _stage_line NAME: the stage's line: wall time, start within the run, results, background job.
_stage_line() {
    local name="$1" p f s st start end cpu job
    if ! read -r p f s st start end cpu job <"$ci_dir/$name.result" 2>/dev/null; then
        printf '%-18s did not finish\n' "$name"
        return
    fi
    printf '%-18s %5d s  (at %4d s, CPU %5d s)  %3d passed, %d failed, %d skipped%s\n' "$name" \
        $((end - start)) $((start - stage_run_start)) "$cpu" "$p" "$f" "$s" "${job:+  [background: $job]}"
}

# stage NAME FUNCTION ARGS...: runs FUNCTION as the stage NAME.
stage() {
    local name="$1"
    date +%s.%N >"$ci_dir/$name.started"
    log "Stage $name: starting"
    (_stage_body "$@") || true
    log "Stage $(_stage_line "$name")"
}

# in_background JOB FUNCTION ARGS...: runs FUNCTION, which runs one stage or a chain of them,
# beside the foreground.
in_background() {
    local job="$1"
    shift
    log "Job $job: started in the background (output in ${ci_dir#"$repo_root"/}/$job.log)"
    (
        stage_job="$job"
        export VOZUZI_BUILD_NICE=19
        "$@"
    ) >"$ci_dir/$job.log" 2>&1 </dev/null &
    stage_jobs[$job]=$!
}

# stage_wait JOB...: waits for background jobs and prints their output.
stage_wait() {
    local job
    for job in "$@"; do
        [ -n "${stage_jobs[$job]:-}" ] || continue
        wait "${stage_jobs[$job]}" || true
        unset "stage_jobs[$job]"
        {
            echo "---- $job (ran in the background) ----"
            cat "$ci_dir/$job.log"
            echo "---- end of $job ----"
        } >&2
    done
}

# stage_wait_all: waits for every background job still running.
stage_wait_all() {
    local jobs=("${!stage_jobs[@]}")
    [ ${#jobs[@]} -eq 0 ] || stage_wait "${jobs[@]}"
}

# stage_succeeded NAME: whether the stage ran and nothing in it failed.
stage_succeeded() {
    local p f s st rest
    read -r p f s st rest <"$ci_dir/$1.result" 2>/dev/null || return 1
    [ "$f" -eq 0 ] && [ "$st" -eq 0 ]
}

# stage_summary: every stage's line in the order they started, the run's total wall time, then the
# one summary line; sets status to the run's exit status. A stage that started and left no result
# counts as one failure.
stage_summary() {
    local started name p f s st rest total_p=0 total_f=0 total_s=0 wall
    status=0
    echo "Stages (wall time, start within the run, CPU time used, results):" >&2
    while read -r started name; do
        echo "  $(_stage_line "$name")" >&2
        if read -r p f s st rest <"$ci_dir/$name.result" 2>/dev/null; then
            total_p=$((total_p + p)) total_f=$((total_f + f)) total_s=$((total_s + s))
            [ "$st" -eq 0 ] || [ "$status" -ne 0 ] || status=$st
        else
            total_f=$((total_f + 1))
        fi
    done < <(for started in "$ci_dir"/*.started; do
                 [ -f "$started" ] && echo "$(cat "$started") $(basename "$started" .started)"
             done | sort -n)
    wall=$(($(date +%s) - stage_run_start))
    echo "Total: $wall s ($((wall / 60)) min $((wall % 60)) s)" >&2
    [ "$total_f" -eq 0 ] || [ "$status" -ne 0 ] || status=1
    passed=$total_p failed=$total_f skipped=$total_s
    print_summary
}
