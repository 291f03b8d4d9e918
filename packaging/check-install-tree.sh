#!/usr/bin/env bash
# Installs the desktop files of a configured build into a scratch root and
# checks them the way a desktop and a software centre will read them.
# Usage: check-install-tree.sh CMAKE BUILD_DIR DATADIR
set -euo pipefail
cmake=$1 build=$2 datadir=$3

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root "$cmake" --install "$build" --prefix /usr --component desktop >/dev/null
share=$root/usr/$datadir

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# The metadata must find its menu entry, which must itself be valid.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
entry=$share/applications/linetick.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate $entry"

# The icon the entry names must be in the hicolor theme at every size, and
# each picture must really have the size of the folder it sits in.
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16 32 48 64 128; do
  png=$share/icons/hicolor/${size}x${size}/apps/$icon.png
  if [[ ! -f $png ]]; then
    fail "no ${size}x${size} icon at $png"
    continue
  fi
  kind=$(file --brief "$png")
  [[ $kind == "PNG image data, $size x $size,"* ]] ||
    fail "${size}x${size}/apps/$icon.png is: $kind"
done
svg=$share/icons/hicolor/scalable/apps/$icon.svg
if [[ ! -f $svg ]]; then
  fail "no scalable icon at $svg"
else
  kind=$(file --brief --mime-type "$svg")
  [[ $kind == image/svg+xml ]] || fail "scalable/apps/$icon.svg is: $kind"
fi

[[ -f $root/usr/share/doc/linetick/LICENSE ]] || fail "no licence in share/doc/linetick"
# Debian's copyright file must carry that licence word for word.
doc=$root/usr/share/doc/linetick
licence=$(sed -n '/^Permission/,$p' "$doc/LICENSE")
carried=$(sed -n '/^ Permission/,$p' "$doc/copyright" | sed 's/^ \.$//; s/^ //')
[[ -n $licence && $licence == "$carried" ]] || fail "share/doc/linetick/copyright does not carry LICENSE"
exit $failed
