#!/usr/bin/env bash
# scripts/run started from another folder, as a person starts it, in a fake
# repository whose setup and build are stubs and whose game records the folder
# it runs in and its arguments, then ends with a chosen status. The build runs
# in the repository's folder; the game runs in the caller's folder with the
# arguments unchanged (relative paths keep their meaning); the script ends with
# the game's status; a failed build or a missing game starts nothing.
#   run_test.sh PATH/TO/scripts/run
set -uo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
repo=$tmp/repo
caller=$tmp/some/where
mkdir -p "$repo/scripts" "$repo/build-release" "$caller/songs"
cp "$1" "$repo/scripts/run"
printf '#!/usr/bin/env bash\nexit 0\n' >"$repo/scripts/setup"
# The stub build records its folder and arguments, and ends with BUILD_STATUS.
printf '#!/usr/bin/env bash\n{ pwd; printf "[%%s]\\n" "$@"; } >"$LOGS/build"\nexit "${BUILD_STATUS:-0}"\n' \
  >"$repo/scripts/build"
# The stub game likewise, ending with GAME_STATUS.
printf '#!/usr/bin/env bash\n{ pwd; printf "[%%s]\\n" "$@"; } >"$LOGS/game"\nexit "${GAME_STATUS:-0}"\n' \
  >"$repo/build-release/orvalis"
chmod +x "$repo/scripts/run" "$repo/scripts/setup" "$repo/scripts/build" "$repo/build-release/orvalis"
export LOGS=$tmp/logs
mkdir -p "$LOGS"

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
# run STATUS [arguments...]: scripts/run by a relative path from the caller's folder.
run() {
  local status=$1
  shift
  rm -f "$LOGS"/*
  (cd "$caller" && ../../repo/scripts/run "$@" >"$tmp/out" 2>&1)
  local got=$?
  [[ $got == "$status" ]] || fail "status $got, not $status, for: $* ($(cat "$tmp/out"))"
}
expect_log() {  # expect_log NAME LINE...: the stub's record, line for line
  local name=$1
  shift
  local expected
  expected=$(printf '%s\n' "$@")
  [[ -f $LOGS/$name && $(cat "$LOGS/$name") == "$expected" ]] ||
    fail "$name ran as: $(cat "$LOGS/$name" 2>/dev/null || echo never), not: $expected"
}

for status in 0 3; do
  GAME_STATUS=$status run "$status" songs/a.wav --clip "my clip.mp4" ""
  expect_log game "$caller" "[songs/a.wav]" "[--clip]" "[my clip.mp4]" "[]"
  expect_log build "$repo" "[build-release]" "[-DCMAKE_BUILD_TYPE=Release]" "[-DORV_BUILD_TESTS=OFF]" \
    "[-DORV_BUILD_BENCH=OFF]"
done
# Without arguments: the demo song that the build writes.
run 0
expect_log game "$caller" "[$repo/build-release/orvalis-demo.wav]"
# A failed build starts no game.
BUILD_STATUS=2 run 2 songs/a.wav
[[ ! -e $LOGS/game ]] || fail "the game started after a failed build"
# No game built: said, and no success.
rm "$repo/build-release/orvalis"
run 1 songs/a.wav
grep -q "the game is not built yet" "$tmp/out" || fail "no word of the missing game: $(cat "$tmp/out")"

[[ $failures == 0 ]] && echo "scripts/run: all cases passed"
exit $((failures > 0))
