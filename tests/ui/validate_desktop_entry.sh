#!/usr/bin/env bash
# The desktop entry as installed, checked by desktop-file-validate: any error, warning or
# hint fails (the tool itself returns 0 for hints, such as two main categories).
#   validate_desktop_entry.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1 build=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/corvane-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
entry=$prefix/share/applications/corvane-decoder.desktop
[ -f "$entry" ] || { echo "no desktop entry installed at $entry"; exit 1; }
if ! said=$(desktop-file-validate "$entry" 2>&1) || [ -n "$said" ]; then
  echo "$said"
  exit 1
fi
echo "desktop entry valid: $entry"
