#!/usr/bin/env bash
# cmake/wine-run with a wine64 and a wineserver that only play their part:
# the status the relay wrote counts over the exit status of wine's process
# (which wine's loader may have turned into 127 after the program ended).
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
# As the relay: writes what FAKE_STATUS says (nothing when empty), then ends
# as FAKE_EXIT says. As a program run directly: ends with 5.
case "$1" in
  *wine-exit-relay.exe) ;;
  *) echo "direct: $*"; exit 5 ;;
esac
shift
echo "relayed: $*"
if [ -n "$FAKE_STATUS" ]; then
  printf '%s\n' "$FAKE_STATUS" >"${ZR80_EXIT_STATUS_FILE#Z:}"
fi
[ "$FAKE_EXIT" = 127 ] && echo "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion failed!" >&2
exit "$FAKE_EXIT"
WINE
chmod +x "$work/bin/wineserver" "$work/bin/wine64"
export PATH="$work/bin:$PATH"

failures=0
check() {  # NAME EXPECTED_STATUS EXPECTED_OUTPUT COMMAND...
  local name=$1 want=$2 want_out=$3 got out
  shift 3
  set +e
  out=$("$@" 2>/dev/null)
  got=$?
  set -e
  if [ "$got" != "$want" ] || [ "$out" != "$want_out" ]; then
    echo "FAIL $name: status $got (want $want), output '$out' (want '$want_out')"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

run() { "$wine_run" "$work/build/wine" prog.exe 'a b'; }
check "without the relay the program runs directly" 5 "direct: prog.exe a b" run
touch "$work/build/wine-exit-relay.exe"
check "the status the relay wrote counts over the loader's 127" 0 "relayed: prog.exe a b" \
  env FAKE_STATUS=0 FAKE_EXIT=127 "$wine_run" "$work/build/wine" prog.exe 'a b'
check "a failing program fails although its process ended 127" 1 "relayed: prog.exe a b" \
  env FAKE_STATUS=1 FAKE_EXIT=127 "$wine_run" "$work/build/wine" prog.exe 'a b'
check "a Windows status is cut to 8 bits as wine does" 44 "relayed: prog.exe a b" \
  env FAKE_STATUS=300 FAKE_EXIT=44 "$wine_run" "$work/build/wine" prog.exe 'a b'
check "a program wine would not start from the relay is started directly" 5 \
  "relayed: prog.exe a b
direct: prog.exe a b" \
  env FAKE_STATUS="not started" FAKE_EXIT=127 "$wine_run" "$work/build/wine" prog.exe 'a b'
check "without a status file the process's status counts" 3 "relayed: prog.exe a b" \
  env FAKE_STATUS= FAKE_EXIT=3 "$wine_run" "$work/build/wine" prog.exe 'a b'
if compgen -G "$TMPDIR/wine-run-status.*" >/dev/null; then
  echo "FAIL status files left behind: $(echo "$TMPDIR"/wine-run-status.*)"
  failures=$((failures + 1))
fi
exit $((failures > 0))
