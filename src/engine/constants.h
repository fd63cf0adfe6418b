// Numbers shared by the engine, the interface, the script layer and the
// front end: result codes, mode arguments, graphic types and display modes,
// views and legend positions, variable kinds, image formats, projections and
// vertical coordinate systems.
#pragma once

// Result codes of the interface functions.
inline constexpr int TALVOR_OK = 0;
inline constexpr int TALVOR_BAD_CONTEXT = -1;
inline constexpr int TALVOR_BAD_CONSTANT = -2;
inline constexpr int TALVOR_BAD_MODE = -3;
inline constexpr int TALVOR_BAD_VALUE = -4;
inline constexpr int TALVOR_BAD_VAR_NUMBER = -5;
inline constexpr int TALVOR_BAD_TIME_STEP = -6;
inline constexpr int TALVOR_FAIL = -7;
inline constexpr int TALVOR_OUT_OF_MEMORY = -8;

// Mode arguments of the on/off switches.
inline constexpr int TALVOR_OFF = 0;
inline constexpr int TALVOR_ON = 1;
inline constexpr int TALVOR_TOGGLE = 2;
inline constexpr int TALVOR_GET = 3;

// Graphic types and display modes share one numbering (19 is not used).
inline constexpr int TALVOR_ISOSURF = 0;
inline constexpr int TALVOR_HSLICE = 1;
inline constexpr int TALVOR_VSLICE = 2;
inline constexpr int TALVOR_CHSLICE = 3;
inline constexpr int TALVOR_CVSLICE = 4;
inline constexpr int TALVOR_VOLUME = 5;
inline constexpr int TALVOR_HWIND = 6;
inline constexpr int TALVOR_VWIND = 7;
inline constexpr int TALVOR_TRAJ = 8;
inline constexpr int TALVOR_TOPO = 9;
inline constexpr int TALVOR_BOX = 10;
inline constexpr int TALVOR_BACKGROUND = 11;
inline constexpr int TALVOR_LABEL = 12;
inline constexpr int TALVOR_CLOCK = 13;
inline constexpr int TALVOR_MAP = 14;
inline constexpr int TALVOR_PERSPECTIVE = 15;
inline constexpr int TALVOR_CONTOUR_NUMBERS = 16;
inline constexpr int TALVOR_GRID_COORDS = 17;
inline constexpr int TALVOR_PRETTY = 18;
inline constexpr int TALVOR_INFO = 20;
inline constexpr int TALVOR_PROBE = 21;
inline constexpr int TALVOR_CURSOR = 22;
inline constexpr int TALVOR_ANIMRECORD = 23;
inline constexpr int TALVOR_TEXTURE = 30;
inline constexpr int TALVOR_DEPTHCUE = 31;
inline constexpr int TALVOR_HSTREAM = 32;
inline constexpr int TALVOR_VSTREAM = 33;
inline constexpr int TALVOR_LEGENDS = 34;
inline constexpr int TALVOR_JULIAN = 35;
inline constexpr int TALVOR_BARBS = 36;

// Views and legend positions.
inline constexpr int TALVOR_NORTH = 24;
inline constexpr int TALVOR_SOUTH = 25;
inline constexpr int TALVOR_EAST = 26;
inline constexpr int TALVOR_WEST = 27;
inline constexpr int TALVOR_TOP = 28;
inline constexpr int TALVOR_BOTTOM = 29;
inline constexpr int TALVOR_RIGHT = 37;
inline constexpr int TALVOR_LEFT = 38;

// Kinds of variable.
inline constexpr int TALVOR_REGULAR = 90;     // read from the grid file
inline constexpr int TALVOR_CLONE = 91;       // uses the grids of another variable
inline constexpr int TALVOR_EXT_FUNC = 92;    // computed by an external function program
inline constexpr int TALVOR_EXPRESSION = 93;  // computed from an expression
inline constexpr int TALVOR_NEW_VAR = 94;     // made empty, filled by the caller

// Image formats (bits).
inline constexpr int TALVOR_RGB = 1;
inline constexpr int TALVOR_GIF = 2;
inline constexpr int TALVOR_XWD = 4;
inline constexpr int TALVOR_PS = 8;
inline constexpr int TALVOR_COLOR_PS = 16;

// Map projections. A grid file holds 0 to 4; 20 and 21 are display choices.
inline constexpr int PROJ_GENERIC = 0;
inline constexpr int PROJ_LINEAR = 1;
inline constexpr int PROJ_LAMBERT = 2;
inline constexpr int PROJ_STEREO = 3;
inline constexpr int PROJ_ROTATED = 4;
inline constexpr int PROJ_CYLINDRICAL = 20;
inline constexpr int PROJ_SPHERICAL = 21;

// Vertical coordinate systems.
inline constexpr int VERT_GENERIC = 0;
inline constexpr int VERT_EQUAL_KM = 1;
inline constexpr int VERT_NONEQUAL_KM = 2;
inline constexpr int VERT_NONEQUAL_MB = 3;
