function Low_Motion_Filter(clip d)
{
d=fluxsmooth(d,8,0)
return d
}
function High_Motion_Filter(clip d) { return d.Undot() }
TestPattern(64,48,10)
SeparateFields
SelectOdd
c = last
ConditionalFilter(c, c.High_Motion_Filter, c.Low_Motion_Filter, "YDifferenceFromPrevious()", ">", "4")
