#!/usr/bin/env bash
# The match runner under the name the README gives it: every argument goes to
# bench/matches/match.sh, which says what they are.
exec "$(dirname "${BASH_SOURCE[0]}")/matches/match.sh" "$@"
