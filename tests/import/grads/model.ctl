dset ^model.dat
title fields written by GrADS fwrite
undef -9.99e8
xdef 6 linear -100 2
ydef 4 linear 30 2.5
zdef 3 levels 1000 850 500
tdef 2 linear 06z15jul1998 6hr
vars 2
t 3 99 temperature
ps 0 99 surface pressure
endvars
