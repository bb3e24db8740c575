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
LoadPlugin("{P}Convolution3D.dll")
LoadPlugin("{P}TomsMoComp.dll")
LoadPlugin("{P}vsfilter.dll")

clip=Mpeg2Source("{S}")
clip=TomsMoComp (clip,1,15,1)
clip=LumaFilter(clip)
clip=Crop(clip,1,0,-1,-0,align=true)
clip=UnFilter(clip,-5,-5)
clip=Undot(clip)
clip=Convolution3d(clip,preset="movieLQ")
clip=VobSub(clip,"/subs/film.idx")

C0 = clip.filter(s).Resize(XRES,YRES)
C1 = clip.filter(s).Resize(XRES,YRES)
C2 = clip.filter(s).Resize(XRES,YRES)
C3 = clip.filter(s).Resize(XRES,YRES)
C4 = clip.filter(s).Resize(XRES,YRES)
C5 = clip.filter(s).Resize(XRES,YRES)
C6 = clip.filter(s).Resize(XRES,YRES)
C7 = clip.filter(s).Resize(XRES,YRES)
C8 = clip.filter(s).Resize(XRES,YRES)
C9 = clip.filter(s).Resize(XRES,YRES)

