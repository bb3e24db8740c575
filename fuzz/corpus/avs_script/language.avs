x = $ff + .5 * 3 % 2
s = """say "hi" """ + "C:\a\b.d2v"
y = 1 < 2 < 3 ? x : -x
/* block
 */ [* a [* b *] *]
ColorBars(64, 48, "YUY2")\
.Bob().ReduceBy2()
  \ .ConvertToYV12()
Convolution3d(preset="movieHQ").MipSmooth(preset="MovieHQ").TomsMoComp(1,15,1)
__END__
garbage (
