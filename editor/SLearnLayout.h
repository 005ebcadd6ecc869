// Where the "Learn" switch and the activity markers lie, in panel coordinates: one table
// that the panel and the tests that click and read them both use.
#pragma once

#include "editor/SMapPageLayout.h"

namespace learnlayout {

using Box = mappage::Box;

inline constexpr Box kLearnButton{253, 47, 45, 20};
// Above the matrix (in the strip of the program box under the buttons) one marker per input
// column, left of it one per output row; each marker is as wide or as high as a cell.
inline constexpr Box kInputMarkers{25, 67, 512, 3};
inline constexpr Box kOutputMarkers{21, 70, 4, 512};
inline constexpr int kMarkerPitch = 4;

// A pixel inside the marker of a controller.
constexpr int InputMarkerX(int controller) { return kInputMarkers.x + kMarkerPitch * controller + 1; }
constexpr int InputMarkerY() { return kInputMarkers.y + 1; }
constexpr int OutputMarkerX() { return kOutputMarkers.x + 1; }
constexpr int OutputMarkerY(int controller) { return kOutputMarkers.y + kMarkerPitch * controller + 1; }

}  // namespace learnlayout
