#!/usr/bin/env bash
# Installs the Debian packages a test needs when they are missing, quietly;
# exits 1 when they cannot be had (no apt, no network, no rights), so that the
# test can skip with a message.
#
#   tests/debian-packages.sh PACKAGE...
missing=()
for p in "$@"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
[ ${#missing[@]} -eq 0 ] && exit 0
command -v apt-get >/dev/null 2>&1 || exit 1
apt-get install -y "${missing[@]}" >/dev/null 2>&1 && exit 0
{ apt-get update && apt-get install -y "${missing[@]}"; } >/dev/null 2>&1
