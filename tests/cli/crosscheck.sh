#!/usr/bin/env bash
# End-to-end cross-check: corvane-decode against the independent Python model
# (oracle.py beside this script) on generated captures.
#
#   crosscheck.sh DECODE GEN PYTHON
#
# Each case generates captures into a folder; every run of a case copies that
# folder twice, runs DECODE on one copy and the oracle on the other with the
# same options, and compares stdout (folder path replaced by <DIR>) and every
# file left in the two folders byte for byte. Exit 0 when all agree, 1 on any
# mismatch (with a diff excerpt), 2 on a usage or set-up error.
set -u

if [ $# -ne 3 ]; then
  echo "usage: $0 DECODE GEN PYTHON" >&2
  exit 2
fi
DECODE=$1 GEN=$2 PYTHON=$3
ORACLE=$(cd "$(dirname "$0")" && pwd)/oracle.py

# A folder with a "." in its name: report names are cut at the file name's
# first ".", never at one in the folder.
WORK=$(mktemp -d "${TMPDIR:-/tmp}/crosscheck.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
SRC=$WORK/captures
RUNS=$WORK/run.d

failures=0
runs=0

die() { echo "crosscheck: $*" >&2; exit 2; }

# gen CASE FILE [generator options...]
gen() {
  local case=$1 file=$2
  shift 2
  mkdir -p "$SRC/$case"
  "$GEN" "$@" "$SRC/$case/$file" >/dev/null || die "generator failed: $* $file"
}

# Shows where two files first differ, one line of each, control bytes visible.
excerpt() {
  local a=$1 b=$2 line
  line=$(cmp "$a" "$b" 2>&1 | sed -n 's/.* line \([0-9]*\).*/\1/p')
  cmp "$a" "$b" 2>&1 | head -1 | sed 's/^/    /'
  if [ -n "$line" ]; then
    echo "    C++    line $line: $(sed -n "${line}p" "$a" | cut -c1-300 | cat -v)"
    echo "    oracle line $line: $(sed -n "${line}p" "$b" | cut -c1-300 | cat -v)"
  fi
  echo "    lines: C++ $(wc -l <"$a"), oracle $(wc -l <"$b")"
}

# check CASE "FILES" OPTIONS...: FILES are names inside the case folder
# (missing ones stay missing); OPTIONS go to both programs.
check() {
  local case=$1 files=$2
  shift 2
  local label="$case: $* [$files]"
  local cpp=$RUNS/cpp py=$RUNS/py f
  rm -rf "$RUNS" && mkdir -p "$cpp" "$py"
  cp -p "$SRC/$case"/* "$cpp"/ && cp -p "$SRC/$case"/* "$py"/
  local cpp_args=() py_args=()
  for f in $files; do cpp_args+=("$cpp/$f"); py_args+=("$py/$f"); done
  runs=$((runs + 1))

  "$DECODE" "$@" "${cpp_args[@]}" >"$WORK/cpp.raw" 2>"$WORK/cpp.err"
  local cpp_rc=$?
  "$PYTHON" "$ORACLE" "$@" "${py_args[@]}" >"$WORK/py.raw" 2>"$WORK/py.err"
  local py_rc=$?
  if [ $py_rc -gt 1 ]; then
    echo "FAIL $label: oracle exit $py_rc"; sed 's/^/    /' "$WORK/py.err" | tail -5
    failures=$((failures + 1)); return
  fi
  local bad=0
  # 1 = a capture could not be opened (the run goes on); both must agree.
  if [ $cpp_rc -ne $py_rc ]; then
    echo "FAIL $label: exit status C++ $cpp_rc, oracle $py_rc"
    sed 's/^/    C++: /' "$WORK/cpp.err" | tail -5
    bad=1
  fi
  sed "s#$cpp/#<DIR>/#g" "$WORK/cpp.raw" >"$WORK/cpp.out"
  sed "s#$py/#<DIR>/#g" "$WORK/py.raw" >"$WORK/py.out"
  if ! cmp -s "$WORK/cpp.out" "$WORK/py.out"; then
    echo "FAIL $label: stdout differs"; excerpt "$WORK/cpp.out" "$WORK/py.out"
    bad=1
  fi
  local names
  names=$( (cd "$cpp" && ls -A; cd "$py" && ls -A) | sort -u)
  for f in $names; do
    if [ ! -e "$cpp/$f" ] || [ ! -e "$py/$f" ]; then
      echo "FAIL $label: $f written by $([ -e "$cpp/$f" ] && echo C++ || echo the oracle) only"
      bad=1
    elif ! cmp -s "$cpp/$f" "$py/$f"; then
      echo "FAIL $label: $f differs"; excerpt "$cpp/$f" "$py/$f"
      bad=1
    fi
  done
  if [ $bad -eq 0 ]; then echo "ok   $label"; else failures=$((failures + 1)); fi
}

[ -x "$DECODE" ] || die "no decoder at $DECODE"
[ -x "$GEN" ] || die "no generator at $GEN"
[ -f "$ORACLE" ] || die "no oracle at $ORACLE"

ALL=(--log --hex --tlm --csv)

# Normal captures, three files read as one run (given out of order; the names
# have several dots, or none).
gen multi b.pass.kss --seed 11 --frames 120
gen multi a.kss --seed 12 --frames 90 --start "2017-06-27 09:30:00"
gen multi c --seed 13 --frames 60 --start "2017-06-28 01:02:03"
check multi "b.pass.kss a.kss c" "${ALL[@]}"
check multi "c a.kss b.pass.kss" "${ALL[@]}" --record 150
check multi "a.kss b.pass.kss" --log
check multi "b.pass.kss a.kss" --tlm --record 100000
# The last path cannot be opened: the reports still take its name.
check multi "a.kss zz-missing.kss" "${ALL[@]}" --record 7

# Every kind of defect at once, and each one alone.
gen awkward awkward.kss --seed 2 --awkward --frames 200
check awkward "awkward.kss" "${ALL[@]}"
check awkward "awkward.kss" "${ALL[@]}" --record 3
n=30
for kind in escapes short junk long untimed; do
  n=$((n + 1))
  gen "$kind" "$kind.kss" --seed $n --"$kind" --frames 150
  check "$kind" "$kind.kss" "${ALL[@]}"
done
check short "short.kss" --tlm --record 9

# Stale bytes, the timestamp and the frame count carry over between files.
gen mixed 1-short.kss --seed 41 --short --frames 80
gen mixed 2-long.kss --seed 42 --long --frames 80
gen mixed 3-untimed.kss --seed 43 --untimed --junk --frames 80
check mixed "3-untimed.kss 1-short.kss 2-long.kss" "${ALL[@]}" --record 40

# More than 1000 frames of every message: channels fill and stop frames.
gen many many.kss --seed 5 --frames 20000
check many "many.kss" "${ALL[@]}"
check many "many.kss" --tlm --csv --record 999

# One free-text frame far beyond the frame buffer and a 16-bit length.
gen huge huge.kss --seed 6 --huge 100000
check huge "huge.kss" "${ALL[@]}"

if [ $failures -ne 0 ]; then
  echo "crosscheck: $failures of $runs runs disagree"
  exit 1
fi
echo "crosscheck: all $runs runs agree"
exit 0
