#!/usr/bin/env bash
# Installs the Debian packages the project builds against, and Chromium, which
# the tests use to load an HTML report headless. Idempotent: runs apt-get
# update at most once and installs only what is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build
  libboost-dev libboost-regex-dev
  libtbb-dev
  liblemon-dev
  tcl-dev tcl
  nlohmann-json3-dev
  libbdd-dev
  libgtest-dev
  libbenchmark-dev
  chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "setup: installing ${missing[*]}"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
