#!/usr/bin/env bash
# Makes the GrADS fixtures of the importer's tests with GrADS itself (Debian's
# grads package, needed only here, not by the build or the tests):
#   model.dat  two variables written by GrADS's fwrite, big-endian: t on the
#              three pressure levels, masked (undefined) west of 98W, and the
#              single-level ps, at two times six hours apart;
#   model.ctl  the descriptor of model.dat, in lower case as GrADS users
#              write them;
#   model.txt  the same fields as GrADS prints them (set gxout print), the
#              values the tests hold the reader to.
# Run from anywhere: bash tests/import/grads/make_fixtures.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# A descriptor of the grid the fixtures are on, for the data file $1.
descriptor() {
  cat <<CTL
dset ^$1
$2
undef -9.99e8
xdef 6 linear -100 2
ydef 4 linear 30 2.5
zdef 3 levels 1000 850 500
tdef 2 linear 06z15jul1998 6hr
vars 2
t 3 99 temperature
ps 0 99 surface pressure
endvars
CTL
}

# GrADS computes only on an opened data set: a source of zeros on the grid.
head -c $(( (6 * 4 * 3 + 6 * 4) * 2 * 4 )) /dev/zero > src.dat
descriptor src.dat "options big_endian" > src.ctl

# Each (time, variable, level) as one 2-D field, in the order of the data
# file: time, then variable, then level from the lowest.
fields() {
  local action=$1
  cat <<GS
'set x 1 6'
'set y 1 4'
n = 1
while (n <= 2)
  'set t ' n
  dt = (n - 1) * 0.5
  dp = (n - 1) * 0.25
  z = 1
  while (z <= 3)
    'set z ' z
    'd maskout(lat * 10 + lon + lev / 100 + ' dt ', lon + 98)'
    ${action}
    z = z + 1
  endwhile
  'set z 1'
  'd 1000 + sin(lat * 3.14159265 / 180) * lon - ' dp
  ${action}
  n = n + 1
endwhile
GS
}

{
  echo "'open src.ctl'"
  echo "'set gxout fwrite'"
  echo "'set fwrite -be model.dat'"
  fields ""
  echo "'disable fwrite'"
  echo "'set gxout print'"
  echo "'set prnopts %.17g 6 1'"
  fields "say result"
  echo "'quit'"
} > make.gs
grads -blc "run make.gs" > grads.log
if grep -q "Error" grads.log; then cat grads.log >&2; exit 1; fi
# The printed fields: from the first "Printing Grid" line on.
sed -n '/^Printing Grid/,$p' grads.log | grep -v '^GX Package' > model.txt

descriptor model.dat "title fields written by GrADS fwrite" > model.ctl
cp model.dat model.txt model.ctl "$here/"
