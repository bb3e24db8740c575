#########################################################
#           Encuadrometro: script de Avisynth           #
#                                                       #
#                                                       #
#########################################################

LoadPlugin("{P}mpeg2dec3.dll")
LoadPlugin("{P}SimpleResize.dll")
LoadPlugin("{P}unfilter.dll")
LoadPlugin("{P}Convolution3D.dll")
LoadPlugin("{P}TomsMoComp.dll")
LoadPlugin("{P}vsfilter.dll")

AviSource("{S}",false)

TomsMoComp (1,15,1)
Crop(0,8,-0,-10,align=true)
Convolution3d(preset="animeHQ")
SimpleResize(640,272)

