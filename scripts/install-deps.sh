#!/bin/sh
# Installs the Debian packages the build, the demo and the tests need.
set -eu
pkgs="cmake g++ make pkg-config python3 libsqlite3-dev sqlite3 libpq-dev postgresql postgresql-client
      nettle-dev libgtest-dev libgmock-dev cron at ccache libcurl4-openssl-dev
      libhpdf-dev fonts-dejavu-core poppler-utils libgd-dev"
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
