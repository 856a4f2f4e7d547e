#!/usr/bin/env bash
# Installs a build into a scratch root, as `cmake --install` would under /usr/local, and checks
# what a user gets: every program in bin/, runnable from there and giving the build's version;
# a compressed man page for each (no name or time stamp inside, so the bytes repeat); the
# README and the examples under share/doc/vrc7opl/.
# Usage: scripts/install-test.sh BUILD_DIR
set -euo pipefail
build="$1"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "install-test: $*" >&2; exit 1; }

DESTDIR="$root" cmake --install "$build" >/dev/null
prefix="$root/usr/local"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

programs=(vrc7opl vrc7opl-render vrc7opl-compose)
[ -d "$source_dir/tools/vrc7opl-convert" ] && programs+=(vrc7opl-convert)
installed=$(cd "$prefix/bin" && ls)
[ "$installed" = "$(printf '%s\n' "${programs[@]}" | sort)" ] ||
  fail "bin/ holds: $installed"

for program in "${programs[@]}"; do
  said=$("$prefix/bin/$program" --version </dev/null)
  [ "$said" = "$program $version" ] || fail "$program --version says '$said'"
  page="$prefix/share/man/man1/$program.1.gz"
  [ -f "$page" ] || fail "no man page for $program"
  gzip -t "$page" || fail "$page is no gzip file"
  stamp=$(od -An -tu4 -j4 -N4 "$page" | tr -d ' ')
  flags=$(od -An -tu1 -j3 -N1 "$page" | tr -d ' ')
  [ "$stamp" = 0 ] && [ $((flags & 8)) = 0 ] || fail "$page keeps a time stamp or a name"
  gzip -dc "$page" | grep -q "^\.TH .*\"vrc7opl $version\"" || fail "$page lacks the version"
  # A page that names the examples names them where this prefix put them.
  if gzip -dc "$page" | grep -q 'share/doc/vrc7opl/examples'; then
    gzip -dc "$page" | grep 'share/doc/vrc7opl/examples' | grep -qv '/usr/local/share/doc/vrc7opl/' &&
      fail "$page names the examples outside /usr/local/share/doc/vrc7opl/"
  fi
done
[ "$(ls "$prefix/share/man/man1" | wc -l)" = "${#programs[@]}" ] || fail "pages of no program"

doc="$prefix/share/doc/vrc7opl"
for pair in README.md:README.md copyright:packaging/copyright examples/demo.txt:examples/demo.txt \
            examples/demo.notes:examples/demo.notes \
            docs/demo-spectrogram.png:docs/demo-spectrogram.png; do
  cmp -s "$doc/${pair%%:*}" "$source_dir/${pair#*:}" ||
    fail "$doc/${pair%%:*} is missing or differs from ${pair#*:}"
done
gzip -dc "$doc/changelog.gz" | grep -q "^vrc7opl ($version)" || fail "no changelog of $version"
