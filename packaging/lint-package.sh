#!/usr/bin/env bash
# Checks a built Debian package: the files it must hold, then lintian's verdict.
# Fails when a file is missing or lintian reports an error or a warning.
# Usage: lint-package.sh PACKAGE.deb
set -euo pipefail
deb=$1

failed=0
contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
for path in usr/bin/linetick usr/bin/linetick-reg usr/bin/linetick-calls \
            usr/share/man/man1/linetick.1.gz usr/share/man/man1/linetick-reg.1.gz \
            usr/share/man/man1/linetick-calls.1.gz \
            usr/share/doc/linetick/changelog.Debian.gz usr/share/doc/linetick/copyright; do
  grep -qx "\./$path" <<<"$contents" || { echo "FAIL: $deb holds no /$path" >&2; failed=1; }
done
# The charts module, in the package's own folder of the library folder.
grep -qE '^\./usr/lib/(.+/)?linetick/linetick-charts\.so$' <<<"$contents" ||
  { echo "FAIL: $deb holds no charts module" >&2; failed=1; }

echo "$(lintian --version) on $(basename "$deb"):"
# The verdict is read from the tags, since lintian counts an overridden tag it
# is asked to show as if it stood.
if ! report=$(lintian --display-info --show-overrides --fail-on none "$deb" 2>&1); then
  echo "$report"
  echo "FAIL: lintian could not check $deb" >&2
  exit 1
fi
echo "$report"
if grep -qE '^[EW]: ' <<<"$report"; then
  echo "FAIL: lintian found errors or warnings (above)" >&2
  failed=1
else
  echo "lintian: no errors or warnings"
fi
exit $failed
