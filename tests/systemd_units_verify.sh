#!/bin/sh
# The telnet service's systemd units pass systemd-analyze verify without a
# word, the service pointing at this build's appform.
#
# usage: systemd_units_verify.sh APPFORM UNIT_SOURCE_DIR WORKDIR
set -eu
appform=$1 units=$2 work=$3
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is missing: install the Debian package systemd"; exit 1; }
rm -rf "$work" && mkdir -p "$work"
cp "$units/appform-telnet.socket" "$work/"
# A template is verified as one of its instances.
sed "s|@APPFORM@|$appform|" "$units/appform-telnet@.service.in" > "$work/appform-telnet@.service"
cp "$work/appform-telnet@.service" "$work/appform-telnet@1.service"
cd "$work"
if ! systemd-analyze verify --man=no ./appform-telnet.socket ./appform-telnet@1.service > out 2>&1 || [ -s out ]; then
  cat out
  exit 1
fi
echo "appform-telnet.socket and appform-telnet@.service: verified"
