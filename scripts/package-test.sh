#!/usr/bin/env bash
# Builds the Debian package and tries it as a user would: checks it (lintian when it can be
# installed, the package's own listing always), installs it with dpkg, runs the installed
# programs from /usr/bin, finds the man page, and removes the package again.
# Usage: scripts/package-test.sh [BUILD_DIR]. Runs as root, or with sudo; reads no input.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# sudo drops the environment, so the setting goes through env.
as_root() { $sudo env DEBIAN_FRONTEND=noninteractive "$@" </dev/null; }
say() { echo "package-test: $*" >&2; }

scripts/setup.sh "$build"
(cd "$build" && cpack -G DEB >&2)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/vrc7opl_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { say "no package $deb"; exit 1; }

dpkg-deb --info "$deb" >&2
dpkg-deb --contents "$deb" >&2
command -v lintian >/dev/null 2>&1 || scripts/install-packages.sh lintian || true
if command -v lintian >/dev/null 2>&1; then
  # Errors fail the test; warnings and the rest are shown.
  lintian --display-info --pedantic --fail-on error "$deb" >&2
  say "lintian: no errors"
else
  say "lintian could not be installed; checked with dpkg-deb only"
fi

if dpkg-query -W -f='${Status}' vrc7opl 2>/dev/null | grep -q 'install ok installed'; then
  say "vrc7opl is installed already; remove it first (dpkg -r vrc7opl)"
  exit 1
fi
work=$(mktemp -d)
cleanup() {
  as_root dpkg -r vrc7opl >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
if ! as_root dpkg -i "$deb" >&2; then
  say "installing the missing dependencies"
  as_root apt-get install -f -y -qq --no-install-recommends >&2
fi

# One version, the build's, from every program.
[ "$(/usr/bin/vrc7opl-render --version)" = "vrc7opl-render $version" ]
[ "$(/usr/bin/vrc7opl-compose --version)" = "vrc7opl-compose $version" ]

# A render from /usr/bin gives the same bytes as the build's own renderer.
example=/usr/share/doc/vrc7opl/examples/demo.txt
/usr/bin/vrc7opl-render -q "$example" "$work/installed.wav"
"$build/vrc7opl-render" -q examples/demo.txt "$work/built.wav"
cmp "$work/installed.wav" "$work/built.wav"

# The player plays a short dump to its end.
printf '9010: 30\r\n9030: 10\r\n9010: 10\r\n9030: 20\r\n9010: 20\r\n9030: 18\r\nframe\r\nframe\r\n' \
  >"$work/short.txt"
VRC7OPL_OUTPUT="log:$work/ports.log" timeout 60 /usr/bin/vrc7opl "$work/short.txt" \
  </dev/null >"$work/transcript.txt"
grep -q 'stopped playing' "$work/transcript.txt"
[ -s "$work/ports.log" ]

if ! page=$(man -w vrc7opl); then
  say "man -w vrc7opl found no page (does /etc/dpkg/dpkg.cfg.d exclude /usr/share/man?)"
  exit 1
fi
[ "$page" = /usr/share/man/man1/vrc7opl.1.gz ]
for program in vrc7opl vrc7opl-render vrc7opl-compose; do
  warnings=$(MANWIDTH=80 man --warnings=w -E UTF-8 "$program" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { say "man $program: $warnings"; exit 1; }
done

as_root dpkg -r vrc7opl >&2
[ ! -e /usr/bin/vrc7opl ] && [ ! -e /usr/share/man/man1/vrc7opl.1.gz ]
say "the package installs, runs and removes cleanly"
