#########################################################
#           Encuadrometro: script de Avisynth           #
#                                                       #
#                                                       #
#########################################################

LoadPlugin("{P}mpeg2dec3.dll")
LoadPlugin("{P}unfilter.dll")
LoadPlugin("{P}undot.dll")
LoadPlugin("{P}Fluxsmooth.dll")
LoadPlugin("{P}avsmon.dll")
LoadPlugin("{P}vsfilter.dll")

Mpeg2Source("{S}")

LumaFilter()
Crop(4,72,-4,-74,align=true)
SeparateFields
SelectOdd
UnFilter(-5,-5)
Undot()
Fluxsmooth(7,7)
