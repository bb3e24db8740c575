# qmf.avs - motion-adaptive filtering for Encuadrometro scripts.
#
# QMF(clip) measures how much every frame moves (mean luma difference to its neighbours) and
# takes the frame from Low_Motion_Filter, Medium_Motion_Filter or High_Motion_Filter of the
# same clip. The three functions are written by the motion-adaptive filter window into the
# script that imports this file.
#
# QMF(clip c, float "low", float "high")
#   low  - motion up to this level counts as slow (default 4.0)
#   high - motion above this level counts as fast (default 12.0)

# Preset names written without quotes (preset=MovieHQ) resolve to these strings.
global MovieHQ = "movieHQ"
global MovieLQ = "movieLQ"
global AnimeHQ = "animeHQ"
global AnimeLQ = "animeLQ"

function QMF(clip c, float "low", float "high")
{
    low = Default(low, 4.0)
    high = Default(high, 12.0)
    slow = Low_Motion_Filter(c)
    medium = Medium_Motion_Filter(c)
    fast = High_Motion_Filter(c)
    # the average of the differences to the previous and the next frame, so a scene cut
    # alone does not switch a single frame
    motion = "(YDifferenceFromPrevious() + YDifferenceToNext()) / 2.0"
    notslow = ConditionalFilter(c, fast, medium, motion, ">", String(high))
    return ConditionalFilter(c, notslow, slow, motion, ">", String(low))
}
