// The native half of the maker's picture decoding: inflates the PNG image
// data of a content folder's pictures with zlib (the browser does the same
// with DecompressionStream).
#pragma once

#include "content/maker.h"

namespace maker {

// Content::inflated for `files`: each picture file that is a PNG whose image
// data inflates to exactly the size its header gives (so a damaged stream
// is left out and reported by the check).
Files InflatePictures(const Files& files);

}  // namespace maker
