#!/usr/bin/env bash
# Builds the Debian package zarnok_<version>_<arch>.deb with dpkg-buildpackage, in a copy of the
# checkout in a temporary folder (the checkout and its build folders stay as they are), and puts
# it into OUTDIR (default dist/). JOBS sets the build's parallel jobs.
# Usage: scripts/build-deb.sh [OUTDIR]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$src/dist}")
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d "${TMPDIR:-/tmp}/zarnok-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The source as git sees it: tracked and new files, none of what git ignores (build folders,
# dist/, run/). Outside a git checkout, the tree without those folders.
mkdir "$work/zarnok"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$src" ls-files -z --cached --others --exclude-standard |
    tar -C "$src" --null --files-from=- --ignore-failed-read -cf - 2>/dev/null | tar -C "$work/zarnok" -xf -
else
  tar -C "$src" --exclude=./build --exclude='./build-*' --exclude=./dist --exclude=./run \
      --exclude=./.cache --exclude=./.git -cf - . | tar -C "$work/zarnok" -xf -
fi

if ! (cd "$work/zarnok" && dpkg-buildpackage -b -us -uc -j"$jobs") >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  echo "build-deb: dpkg-buildpackage failed (the log is above)" >&2
  exit 1
fi
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
deb="zarnok_${version}_$(dpkg-architecture -q DEB_HOST_ARCH).deb"
mkdir -p "$out"
cp "$work/$deb" "$out/"
echo "$out/$deb"
