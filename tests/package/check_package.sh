#!/usr/bin/env bash
# Checks the .deb that `cmake --build BUILD --target package` made: its
# contents and dependencies, both programs starting from the unpacked files
# (--help, without a display), and the desktop entry.
# Usage: tests/package/check_package.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check_package.sh BUILD_DIR}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

fail() { echo "package check: $*" >&2; exit 1; }

debs=("$build"/torem_*_amd64.deb)
[[ -f ${debs[0]} ]] || fail "no torem_<version>_amd64.deb in $build"
deb=${debs[0]}
echo "package check: $deb"

listing=$(dpkg-deb -c "$deb")
expected=(
  ./usr/bin/torem
  ./usr/bin/torem-sim
  ./usr/share/applications/torem.desktop
  ./usr/share/icons/hicolor/scalable/apps/torem.svg
  ./usr/share/man/man1/torem.1
  ./usr/share/man/man1/torem-sim.1
  ./usr/share/doc/torem/copyright
  ./usr/share/bash-completion/completions/torem
  ./usr/lib/systemd/system/torem-watch@.service
  ./usr/share/doc/torem/examples/watch-example.conf
)
if [[ -f $source_dir/help/torem.hlp ]]; then expected+=(./usr/share/torem/torem.hlp); fi
for f in "${expected[@]}"; do
  grep -qE " ${f//./\\.}(\.gz)?$" <<<"$listing" || fail "$f missing from the package"
done

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6widgets6 libqt6svg6 qt6-translations-l10n libmosquitto1; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

root=$(mktemp -d "${TMPDIR:-/tmp}/torem-package.XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

# Both programs start from the unpacked folder; torem needs no display for --help.
help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$root/config" "$root/usr/bin/torem" --help) \
  || fail "torem --help failed"
grep -q -- "--trace" <<<"$help" || fail "torem --help does not list --trace"
grep -q -- "  scan " <<<"$help" || fail "torem --help does not list the commands"
bash -n "$root/usr/share/bash-completion/completions/torem" || fail "the bash completion does not parse"
"$root/usr/bin/torem" --version | grep -qx "torem $(dpkg-deb -f "$deb" Version)" || fail "torem --version differs from the package"
"$root/usr/bin/torem-sim" --help >/dev/null || fail "torem-sim --help failed"

unit=$root/usr/lib/systemd/system/torem-watch@.service
for line in "EnvironmentFile=/etc/torem/watch-%i.conf" "SupplementaryGroups=dialout" "Restart=on-failure" \
  "NoNewPrivileges=yes" "ProtectSystem=strict" "ProtectHome=yes" "PrivateTmp=yes"; do
  grep -qx -- "$line" "$unit" || fail "torem-watch@.service lacks $line"
done

desktop-file-validate "$root/usr/share/applications/torem.desktop" || fail "desktop entry does not validate"
if command -v man >/dev/null; then
  for page in torem torem-sim; do
    man -l "$root/usr/share/man/man1/$page.1" >/dev/null 2>&1 || fail "manual page $page.1 does not format"
  done
fi
grep -q "^License: GPL-3.0-or-later" "$root/usr/share/doc/torem/copyright" || fail "copyright file names no GPL-3.0-or-later"
echo "package check: passed"
