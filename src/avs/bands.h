#pragma once
// Per-pixel filters split a picture into bands of rows and work on them on all cores at once, with
// one small pool of threads shared by every clip (a thread per frame would cost more than the work).
#include <functional>

namespace avs {

// Calls WORK(first, end) for consecutive row ranges covering [0, ROWS), at the same time on the
// pool's threads and the calling one, and returns when all are done. Bands hold at least MIN_ROWS
// rows. The first exception a band throws is rethrown here. Called from inside a band, it works
// through the rows itself.
void forEachBand(int rows, int minRows, const std::function<void(int first, int end)>& work);

// How many threads work on one picture (the calling one included).
int bandThreads();

}  // namespace avs
