#!/usr/bin/env bash
# Sets up the dependencies, builds the project and runs its main job.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DRTM_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build" -j "$jobs"

"$root/build/bin/rtm-host" --version
