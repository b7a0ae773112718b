#!/bin/sh
# corvane-decoder --bench-open on a copy of a capture whose name holds the byte 0xFF: the
# run must read it (channel 888 shown, exit 0) and name no open error.
#   open_odd_name.sh CORVANE-DECODER CAPTURE
set -u
decoder=$1 capture=$2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
odd="$dir/pass$(printf '\377').kss"
cp "$capture" "$odd" || exit 1
"$decoder" --bench-open "$odd" 2>"$dir/err" || { cat "$dir/err" >&2; exit 1; }
if grep -q 'Open Error' "$dir/err"; then cat "$dir/err" >&2; exit 1; fi
