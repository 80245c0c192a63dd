#!/usr/bin/env bash
# Sets up the dependencies, builds the project and runs its main job.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DRTM_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build" -j "$jobs"

"$root/build/bin/rtm-host" --version
# Static timing analysis of a bundled design on the stand-in device.
"$root/build/bin/rtm-host" analyze "$root/examples/iscas89/s5378.blif"
# Post-fit retiming of the same design at a 2 ns clock, power-ups don't care;
# the outputs and the project database go to a directory of their own.
out="$root/build/main_job"
rm -rf "$out"
mkdir -p "$out"
# It prints the timing before and after, the engine's messages and a summary
# (progress lines per phase on standard error); the full report goes to the
# --report file, the summary as JSON to the --json file.
"$root/build/bin/rtm-host" --ini "$root/examples/power_up_dont_care.ini" retime \
  "$root/examples/iscas89/s5378.blif" --clock clk=2ns --db "$out/db" \
  --out "$out/s5378.retimed.design.json" --out-blif "$out/s5378.retimed.blif" --report "$out/s5378.retime.txt" \
  --json "$out/s5378.summary.json"
"$root/build/bin/rtm-host" analyze "$out/s5378.retimed.design.json"
