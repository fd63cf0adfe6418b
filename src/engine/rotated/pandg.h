// Rotated-globe transform pair: a rotated latitude-longitude grid lies on a
// globe whose (0, 0) point has been moved to some earth position and turned
// about it. These two routines move a point between the earth and that globe.
// They are shared by the visualizer's transforms and by the importer, so they
// live in a file of their own that links with nothing but the common rules.
#pragma once

namespace talvor {

// Earth position (lat, lon in degrees, longitude positive west) to the
// position on the rotated globe, in place. a and b are the earth latitude and
// longitude (radians, longitude positive west) of the rotated globe's (0, 0);
// r is the globe's clockwise rotation in radians.
void pandg_for(float& lat, float& lon, float a, float b, float r);

// Rotated-globe position to earth position, in place; the inverse of
// pandg_for for the same a, b and r.
void pandg_back(float& lat, float& lon, float a, float b, float r);

}  // namespace talvor
