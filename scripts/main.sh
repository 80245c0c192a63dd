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
