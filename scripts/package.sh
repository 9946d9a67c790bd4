#!/usr/bin/env bash
# Builds the Debian package build/lumra_<version>_amd64.deb: installs what
# building and packaging need (apt, as root or through sudo), builds the
# `lumra` target in Release, packages it with CPack and checks the result
# with lintian. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

# Builds `lumra` (and installs its build dependencies) into build/, Release.
bash scripts/setup.sh

# dpkg-shlibdeps (dpkg-dev), the checks of the metainfo, the desktop entry
# and the package itself.
source scripts/apt-install.sh
apt_install_missing dpkg-dev file appstream desktop-file-utils lintian

# The release date in the metainfo, man page and changelog is the last
# commit's, so the same commit packages the same way.
if epoch=$(git log -1 --format=%ct 2>/dev/null); then
  export SOURCE_DATE_EPOCH=$epoch
fi
cmake -S . -B build >/dev/null

appstreamcli validate --no-net build/packaging/com.app.lumra.metainfo.xml
desktop-file-validate packaging/com.app.lumra.desktop

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
deb="build/lumra_${version}_amd64.deb"
rm -f "$deb"
(cd build && cpack -G DEB >/dev/null)
[[ -f $deb ]] || { echo "package: cpack made no $deb" >&2; exit 1; }

# The devhost is for tests only and must never ship.
if dpkg-deb -c "$deb" | grep -q devhost; then
  echo "package: $deb carries the devhost" >&2
  exit 1
fi
lintian --fail-on error "$deb"
echo "package: $deb"
