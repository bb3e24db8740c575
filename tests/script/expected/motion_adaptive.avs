#########################################################
#           Encuadrometro: script de Avisynth           #
#                                                       #
#                                                       #
#########################################################

LoadPlugin("{P}mpeg2dec3.dll")
LoadPlugin("{P}unfilter.dll")
LoadPlugin("{P}Fluxsmooth.dll")
Import("{P}qmf.avs")

function Low_Motion_Filter(clip d)
{
d=fluxsmooth(d,8,0)
d=unfilter(d,-3,-3)
return d
}

function Medium_Motion_Filter(clip d)
{
d=fluxsmooth(d,7,7)
d=unfilter(d,-7,-7)
return d
}

function High_Motion_Filter(clip d)
{
d=fluxsmooth(d,0,8)
d=unfilter(d,-10,-10)
return d
}


Mpeg2Source("S")

Crop(8,72,-8,-74)
Bob()
SelectOdd()
QMF()
LanczosResize(640,272)
