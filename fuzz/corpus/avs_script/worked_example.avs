LoadPlugin("C:\x\mpeg2dec3.dll")

BlankClip(length=20, width=176, height=144, pixel_type="YV12")

Crop(8,8,-8,-8,align=true)
UnFilter(-5,-5)
Undot()
Fluxsmooth(7,7)
b=trim(0,9).LanczosResize(128,96)
c=trim(10,19).blur(0.5,0.5).BilinearResize(128,96)
b+c
converttorgb32
