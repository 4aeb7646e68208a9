#!/bin/sh
# Fetches Debian source packages (bookworm, main) into a folder, each only
# when the folder holds none of it yet:
#
#   sh debian-sources.sh DIR PACKAGE...
#
# apt checks them as it checks any package it installs: the index of
# sources is signed with Debian's archive key, the index holds each .dsc's
# hashes and the .dsc those of the package's files. apt reads only this
# script's own list of sources, kept in DIR/apt while it runs; the system's
# own lists and settings stay as they are. A download cut short leaves no
# .dsc, so the next run fetches the package again.
set -eu
dir=$1
shift
missing=""
for package in "$@"; do
  ls "$dir/${package}"_*.dsc >/dev/null 2>&1 || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

echo "kit: fetching Debian's sources of$missing into $dir"
apt=$dir/apt
rm -rf "$apt"
mkdir -p "$apt/lists/partial" "$apt/parts" "$apt/cache"
cat >"$apt/parts/debian-sources.sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
set -- -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/parts" \
  -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache"
apt-get "$@" update >/dev/null
incoming=$apt/incoming
mkdir -p "$incoming"
# As root, apt downloads as its own user, who must be able to write there.
if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
  chown _apt "$incoming"
fi
# shellcheck disable=SC2086 # one word per package
(cd "$incoming" && apt-get "$@" source --download-only $missing >/dev/null)
# Each .dsc last, as it marks its package complete.
for f in "$incoming"/*; do
  case "$f" in *.dsc) ;; *) mv -f "$f" "$dir/" ;; esac
done
mv -f "$incoming"/*.dsc "$dir/"
rm -rf "$apt"
