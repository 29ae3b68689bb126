#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the benchmarks and `make deb` need.
# As root it runs apt-get itself; otherwise it prints the exact command and fails.
set -euo pipefail
packages=(g++ cmake ninja-build make pkg-config libncurses-dev libasound2-dev libgtest-dev libgmock-dev
          libbenchmark-dev libtelnet-dev libssh-dev libssl-dev tmux socat lrzsz inetutils-telnetd
          openssh-server openssh-client python3-paramiko groff-base procps strace python3 picocom
          dpkg-dev debhelper lintian bash-completion
          vim-tiny less nano nethack-console  # full-screen programs for the reference-terminal tests
          clang libclang-rt-14-dev)  # clang, and libFuzzer's and the sanitizers' runtimes, for the fuzz targets
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "zarnok needs these Debian packages. Install them with:" >&2
  echo "  sudo apt-get update && sudo $line" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
$line
