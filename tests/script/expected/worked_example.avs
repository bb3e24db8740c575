LoadPlugin("{P}mpeg2dec3.dll")
LoadPlugin("{P}unfilter.dll")
LoadPlugin("{P}undot.dll")
LoadPlugin("{P}Fluxsmooth.dll")

Mpeg2Source("{S}")

Crop(8,72,-8,-74,align=true)
UnFilter(-5,-5)
Undot()
Fluxsmooth(7,7)
b=trim(0,152339).LanczosResize(640,272)
c=trim(152340,155000).blur(0.5,0.5).BilinearResize(640,272)
b+c
