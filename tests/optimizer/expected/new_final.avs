#########################################################
#           Encuadrometro: script de Avisynth           #
#                                                       #
#                                                       #
#########################################################

SetMemoryMax(100)

LoadPlugin("{P}mpeg2dec3.dll")
LoadPlugin("{P}MipSmooth.dll")
LoadPlugin("{P}TemporalCleaner.dll")
LoadPlugin("{P}undot.dll")
LoadPlugin("{P}FluxSmooth.dll")
LoadPlugin("{P}Unfilter.dll")

clip=Mpeg2Source("{S}")
clip=Crop(clip,8,72,-8,-72,align=true)
clip=Fluxsmooth(clip,7,7)

C0 = clip.LanczosResize(640,272)
C1 = clip.BicubicResize(640,272,0,0.75)
C2 = clip.Unfilter(-5,-5).BicubicResize(640,272,0,0.75)
C3 = clip.BicubicResize(640,272,0.333,0.1775)
C4 = clip.BicubicResize(640,272,0.45,0)
C5 = clip.BicubicResize(640,272,0.5402,0)
C6 = clip.Fluxsmooth(3,3).BicubicResize(640,272,0.38,0)
C7 = clip.Fluxsmooth(6,6).BicubicResize(640,272,0.6,0)
C8 = clip.Fluxsmooth(4,6).BicubicResize(640,272,1,0)
C9 = clip.Fluxsmooth(7,7).BicubicResize(640,272,1.80,0)

