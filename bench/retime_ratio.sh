#!/bin/sh
# The whole retime against the analysis of the same design, both as whole
# processes with the same thread count: `rtm-host analyze` and `rtm-host
# retime` in don't-care mode with every clock at half its analysed period.
# One markdown table row per design: wall seconds and peak memory of each,
# and the two ratios. With RTM_PHASES=1 the retime's phase lines follow
# each row.
#
#   bench/retime_ratio.sh DESIGN...   (design files or BLIF)
#   RTM_HOST=path/to/rtm-host        (default build/bin/rtm-host)
#   RTM_THREADS=N                    (default all cores)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
rtm_host=${RTM_HOST:-$root/build/bin/rtm-host}
ini=$root/examples/power_up_dont_care.ini
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "SECONDS KB" of a command run under GNU time; its output goes to $1.
measured() {
    out=$1
    shift
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$out" 2>"$out.err" ||
        { echo "failed: $*" >&2; cat "$out.err" >&2; exit 1; }
    cat "$work/time"
}

echo '| design | timing edges | analyze | retime | time ratio | memory ratio |'
echo '|---|---|---|---|---|---|'
for design in "$@"; do
    name=$(basename "$design")
    set -- $(measured "$work/a" "$rtm_host" ${RTM_THREADS:+--threads "$RTM_THREADS"} analyze "$design")
    a_s=$1 a_kb=$2
    edges=$(sed -n 's/^summary: .* \([0-9]*\) timing edges$/\1/p' "$work/a")
    sed -n 's/^clock \([^:]*\): fmax \([0-9.]*\) MHz.*/\1 \2/p' "$work/a" |
        while read -r c f; do echo "--clock $c=$(echo "1000000 / $f / 2" | bc)ps"; done >"$work/clocks"
    # shellcheck disable=SC2046
    set -- $(measured "$work/r" "$rtm_host" ${RTM_THREADS:+--threads "$RTM_THREADS"} --ini "$ini" retime "$design" --db "$work/db" $(cat "$work/clocks"))
    r_s=$1 r_kb=$2
    printf '| %s | %s | %.2f s, %.0f MB | %.2f s, %.0f MB | %.1fx | %.1fx |\n' "$name" "$edges" "$a_s" \
        "$(echo "$a_kb / 1024" | bc -l)" "$r_s" "$(echo "$r_kb / 1024" | bc -l)" "$(echo "$r_s / $a_s" | bc -l)" \
        "$(echo "$r_kb / $a_kb" | bc -l)"
    if [ "${RTM_PHASES:-0}" = 1 ]; then grep '^rtm-host: ' "$work/r.err" | grep -v ' so far, ' || true; fi
    rm -rf "$work/db"
done
