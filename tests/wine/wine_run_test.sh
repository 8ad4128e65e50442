#!/usr/bin/env bash
# cmake/wine-run with a wine64 and a wineserver that only play their part:
# the status the relay wrote counts over the exit status of wine's process
# (which wine's loader may have turned into 127 after the program ended); a
# program that never ran is started once more, one that ran never again.
set -euo pipefail
wine_run=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A temporary folder of its own: other tests run wine-run beside this one.
export TMPDIR=$work/tmp
mkdir -p "$work/bin" "$work/build/wine" "$TMPDIR"
touch "$work/build/wine/system.reg"
cat >"$work/bin/wineserver" <<'SERVER'
#!/usr/bin/env bash
# -p: a server runs already.
[ "${1-}" = -p ] && exit 2
exit 0
SERVER
cat >"$work/bin/wine64" <<'WINE'
#!/usr/bin/env bash
# Counts its calls in $CALLS. As the relay, the Nth call plays the Nth of the
# '|'-separated FAKE_STATUS and FAKE_EXIT (the last one for every call after):
# writes that status (nothing when empty: wine ended before the relay
# started the program), prints what the program read and was given when the
# program ran, then ends with that exit status. As a program run directly:
# ends with 5.
echo x >>"$CALLS"
case "$1" in
  *wine-exit-relay.exe) ;;
  *) echo "direct: $*"; exit 5 ;;
esac
shift
n=$(wc -l <"$CALLS")
IFS='|' read -r -a statuses <<<"$FAKE_STATUS|"
IFS='|' read -r -a exits <<<"$FAKE_EXIT"
pick() {  # the Nth of the list, else its last
  local -n list=$1
  if [ "$n" -le "${#list[@]}" ]; then echo "${list[n - 1]}"; else echo "${list[-1]}"; fi
}
status=$(pick statuses)
code=$(pick exits)
if [ -n "$status" ]; then
  printf '%s\n' "$status" >"${ZR80_EXIT_STATUS_FILE#Z:}"
  [ "$status" = "not started" ] || echo "relayed: $* <$(cat)>"
fi
[ "$code" = 127 ] && echo "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion failed!" >&2
exit "$code"
WINE
chmod +x "$work/bin/wineserver" "$work/bin/wine64"
export PATH="$work/bin:$PATH"
export CALLS=$work/calls

failures=0
# Runs wine-run on prog.exe with "in" on its standard input and FAKE_STATUS,
# FAKE_EXIT as given; wants its exit status, the number of wine's calls, its
# standard output and its standard error.
check() {  # NAME FAKE_STATUS FAKE_EXIT WANT_STATUS WANT_CALLS WANT_OUT WANT_ERR
  local name=$1 want=$4 want_calls=$5 want_out=$6 want_err=$7 got out err calls
  : >"$CALLS"
  set +e
  out=$(FAKE_STATUS=$2 FAKE_EXIT=$3 "$wine_run" "$work/build/wine" prog.exe 'a b' \
    <<<in 2>"$work/err")
  got=$?
  set -e
  err=$(cat "$work/err")
  calls=$(wc -l <"$CALLS")
  if [ "$got" != "$want" ] || [ "$calls" != "$want_calls" ] || [ "$out" != "$want_out" ] ||
    [ "$err" != "$want_err" ]; then
    echo "FAIL $name: status $got (want $want), $calls calls of wine (want $want_calls)," \
      "output '$out' (want '$want_out'), errors '$err' (want '$want_err')"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

loader="Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion failed!"
relayed="relayed: prog.exe a b <in>"
again="wine-run: prog.exe did not start (wine ended with 1 before it); starting it once more"
check "without the relay the program runs directly" "" 0 5 1 "direct: prog.exe a b" ""
touch "$work/build/wine-exit-relay.exe"
while IFS=';' read -r name status code want calls out err; do
  check "$name" "$status" "$code" "$want" "$calls" "${out//\\n/$'\n'}" "${err//\\n/$'\n'}"
done <<TABLE
the status the relay wrote counts over the loader's 127;0;127;0;1;$relayed;$loader
a failing program fails although its process ended 127;1;127;1;1;$relayed;$loader
a Windows status is cut to 8 bits as wine does;300;44;44;1;$relayed;
a program that ran and failed is not started again;3;3;3;1;$relayed;
a program wine would not start from the relay is started directly;not started;127;5;2;direct: prog.exe a b;$loader
a program that never ran is started once more;|0;1|0;0;2;$relayed;$again
one that never ran and then was refused by the relay is started directly;|not started;1|127;5;3;direct: prog.exe a b;$again\n$loader
a program that never ran twice fails with the reason;;1;1;2;;$again\nwine-run: prog.exe did not start, twice (wine ended with 1 before it)
never ran twice with wine ending 0 is no success;;0;127;2;;wine-run: prog.exe did not start (wine ended with 0 before it); starting it once more\nwine-run: prog.exe did not start, twice (wine ended with 0 before it)
a program whose status the relay could not write fails;starting;0;127;1;$relayed;wine-run: the exit status of prog.exe is unknown (wine ended with 0)
a program started but killed before its status keeps the failure;starting;137;137;1;$relayed;wine-run: the exit status of prog.exe is unknown (wine ended with 137)
TABLE
if compgen -G "$TMPDIR/wine-run-status.*" >/dev/null; then
  echo "FAIL status files left behind: $(echo "$TMPDIR"/wine-run-status.*)"
  failures=$((failures + 1))
fi
exit $((failures > 0))
