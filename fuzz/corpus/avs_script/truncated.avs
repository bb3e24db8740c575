v = BlankClip()
v.Crop(0,0,