LoadPlugin("{P}mpeg2dec3.dll")
LoadPlugin("{P}unfilter.dll")
LoadPlugin("{P}undot.dll")
LoadPlugin("{P}Fluxsmooth.dll")
LoadPlugin("{P}avsmon.dll")
LoadPlugin("{P}vsfilter.dll")

Mpeg2Source("S")

LumaFilter(2,1.5)
Crop(0,0,-0,-0)
Bob()
SelectOdd()
UnFilter(-5,-5)
Undot()
Fluxsmooth(5,3)
b=trim(0,152339).LanczosResize(640,272)
c=trim(152340,155000).blur(0.5,0.5).BilinearResize(640,272)
b+c
TextSub("/films/subs.idx")
monitorfilter()
ConvertToYUY2
