#!/usr/bin/env bash
# Install the Debian packages the build and the tests need, where they are missing (as root,
# or with sudo).  Does nothing when everything is there.  Usage: scripts/install-deps.sh
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
# libboost-dev: Boost.Beast, the web server of albedra serve (header-only).
for p in libgtest-dev nlohmann-json3-dev libcli11-dev libnlopt-cxx-dev libboost-dev; do have_pkg "$p" || need+=("$p"); done
# The HTML report: npm installs ECharts at build time; its test drives headless Chromium.
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
command -v chromium >/dev/null || need+=(chromium)
# albedra serve's browser test: selenium drives Chromium through its driver.
command -v chromedriver >/dev/null || need+=(chromium-driver)
have_pkg python3-selenium || need+=(python3-selenium)
command -v parallel >/dev/null || need+=(parallel)  # the sweep's GNU parallel recipe
command -v strace >/dev/null || need+=(strace)  # the sweep's fault tests kill it at chosen system calls
# The Python package (python/) and its pytest suite, on Debian's interpreter and packages.
for p in pybind11-dev python3-dev python3-numpy python3-pandas python3-pytest python3-distributed \
         python3-matplotlib python3-setuptools python3-pip python3-venv; do
  have_pkg "$p" || need+=("$p")
done

if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}" >&2
  sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq && $sudo apt-get install -y -qq "${need[@]}" >/dev/null
fi
