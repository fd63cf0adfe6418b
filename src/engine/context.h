// The context record: everything about one open data set.
//
// One record per slot of the interface's context table (up to six). It is
// one contiguous, zero-filled block of several megabytes: arrays bounded by
// the format limits (30 variables, 400 time steps, 2 wind-slice sets, 8
// trajectory sets, 100 levels) lie inside it at full size. It is never put
// on the stack and never copied: make one with new_context and give it back
// with destroy_context. Pointers inside it refer to memory of the context's
// pool unless a group says otherwise.
//
// The records are plain structs at global scope (their names are the
// system's); the engine's functions live in namespace talvor::engine.
#pragma once

#include <cstdint>

#include "engine/constants.h"
#include "engine/graphics.h"
#include "tlg/tlg.h"

struct text_label;  // one user text label (the interface's labels)

// Block header of the memory pool: 16 bytes inside the pool. The links are
// byte offsets of the neighbouring headers from the start of the pool, -1 at
// the ends, so the header keeps its 16 bytes on a 64-bit machine.
struct memory_node {
  int32_t size;   // bytes of data after the header, a multiple of 16
  int32_t prev;   // offset of the previous block in address order, or -1
  int32_t next;   // offset of the next block, or -1
  int16_t free;   // 1 free, 0 in use
  int16_t magic;  // always 0x1234
};
static_assert(sizeof(memory_node) == 16);

// One slot of the grid cache.
struct cache_entry {
  uint8_t* Data;  // the slot's buffer: one grid of the largest level count
  int Locked;     // number of holders; the slot is not reused while above 0
  int Timestep;   // the grid the slot holds
  int Var;
  int Age;        // CacheClock value of the last use
};

// Where one (time step, variable) grid is held.
struct grid_cache_ref {
  int Pos;          // cache slot holding the grid, or -1
  uint8_t* Data;    // the grid's codes, or null when not in memory
  uint8_t* Buffer;  // the grid's own buffer (a derived grid, or a grid put into
                    // a file variable), kept for reuse; null when none
  int Bytes;        // size of Buffer
  int Put;          // 1 when Buffer holds a grid put into a file variable: an
                    // ordinary pool block, released when the grid is dropped
};

struct talvor_context {
  // 1. Identity and set-up.
  int ContextIndex;     // slot number, 0 to 5
  char DataFile[1000];  // name of the open grid file
  char Path[1000];      // directory of the map and topography files, ending in "/"
  int MegaBytes;        // memory setting in megabytes (0: no pool); default 32
  int InsideInit;       // 1 from the beginning of initialisation until its end

  // 2. Grid description, from the grid file and extended by derived variables.
  int Nr, Nc;                    // rows and columns
  int Nl[MAXVARS];               // levels of each variable
  int LowLev[MAXVARS];           // lowest level of each variable in the common scale
  int MaxNl;                     // levels of the common scale
  int MaxNlVar;                  // first variable reaching MaxNl
  int WindNl, WindLow;           // level range common to the chosen wind variables
  int NumTimes;                  // time steps
  int NumVars;                   // variables, derived ones included
  char VarName[MAXVARS][10];     // names
  int VarType[MAXVARS];          // TALVOR_REGULAR .. TALVOR_NEW_VAR, 0 for a free place
  int CloneTable[MAXVARS];       // variable whose stored grids a variable uses
  float MinVal[MAXVARS], MaxVal[MAXVARS];
  char Units[MAXVARS][20];

  // 3. Wind and trajectory variables (-1: none).
  int Uvar[2], Vvar[2], Wvar[2];  // of wind and stream slice sets 0 and 1
  int TrajU, TrajV, TrajW;

  // 4. Time steps.
  int TimeStamp[MAXTIMES];  // seconds since midnight
  int DayStamp[MAXTIMES];   // days since 1 January 1900 (day 1)
  int Elapsed[MAXTIMES];    // seconds since step 0

  // 5. Expression texts.
  char ExprText[MAXVARS][500];

  // 6. Isosurface settings.
  float IsoLevel[MAXVARS];
  int IsoColorVar[MAXVARS];  // default -1: single color
  uint32_t IsoColors[MAXVARS][256];

  // 7. Contour slice settings.
  float HSliceInterval[MAXVARS], HSliceLowLimit[MAXVARS], HSliceHighLimit[MAXVARS];
  float HSliceLevel[MAXVARS], HSliceZ[MAXVARS], HSliceHgt[MAXVARS];
  float VSliceInterval[MAXVARS], VSliceLowLimit[MAXVARS], VSliceHighLimit[MAXVARS];
  float VSliceR1[MAXVARS], VSliceC1[MAXVARS], VSliceR2[MAXVARS], VSliceC2[MAXVARS];
  float VSliceX1[MAXVARS], VSliceY1[MAXVARS], VSliceX2[MAXVARS], VSliceY2[MAXVARS];
  float VSliceLat1[MAXVARS], VSliceLon1[MAXVARS], VSliceLat2[MAXVARS], VSliceLon2[MAXVARS];

  // 8. Colored slice settings.
  float CHSliceLevel[MAXVARS], CHSliceZ[MAXVARS], CHSliceHgt[MAXVARS];
  uint32_t CHSliceColors[MAXVARS][256];
  float CVSliceR1[MAXVARS], CVSliceC1[MAXVARS], CVSliceR2[MAXVARS], CVSliceC2[MAXVARS];
  float CVSliceX1[MAXVARS], CVSliceY1[MAXVARS], CVSliceX2[MAXVARS], CVSliceY2[MAXVARS];
  float CVSliceLat1[MAXVARS], CVSliceLon1[MAXVARS], CVSliceLat2[MAXVARS], CVSliceLon2[MAXVARS];
  uint32_t CVSliceColors[MAXVARS][256];

  // 9. Wind and stream slice settings, per slice set.
  float HWindLevel[2], HWindZ[2], HWindHgt[2], HWindDensity[2], HWindScale[2];
  float VWindR1[2], VWindC1[2], VWindR2[2], VWindC2[2];
  float VWindX1[2], VWindY1[2], VWindX2[2], VWindY2[2];
  float VWindLat1[2], VWindLon1[2], VWindLat2[2], VWindLon2[2];
  float VWindDensity[2], VWindScale[2];
  float HStreamLevel[2], HStreamZ[2], HStreamHgt[2], HStreamDensity[2];
  float VStreamR1[2], VStreamC1[2], VStreamR2[2], VStreamC2[2];
  float VStreamX1[2], VStreamY1[2], VStreamX2[2], VStreamY2[2];
  float VStreamLat1[2], VStreamLon1[2], VStreamLat2[2], VStreamLon2[2];
  float VStreamDensity[2];

  // 10. Volume and trajectory settings.
  uint32_t VolumeColors[MAXVARS][256];
  int CurrentVolume;           // variable shown by volume rendering, default -1
  volume_graphic* VolumeFlag;  // the volume buffers (permanent pool memory, so
                               // clear_context sets it null); null when not possible
  float TrajStep, TrajLength;  // seconds
  float UserTrajStep, UserTrajLength;  // the user's multipliers of those
  int RibbonFlag;
  int TrajColorVar[8];         // coloring variable per trajectory set, default -1
  uint32_t TrajColors[MAXVARS][256];

  // 11. Animation and redraw.
  int CurTime;             // current time step
  int AnimRecord;          // rendered frames are kept
  int Redraw;              // a redraw is wanted
  int PointerX, PointerY;  // pointer position set through the interface, -1 none

  // 12. Colors: packed RGBA, red in the low byte, alpha in the high byte.
  uint32_t Color[MAXVARS][6];  // iso, hslice, vslice, chslice, cvslice, volume
  uint32_t HWindColor[2], VWindColor[2], HStreamColor[2], VStreamColor[2];
  uint32_t TrajColor[8];
  uint32_t* CursorColor;  // the TrajColor element of the set new trajectories join
  uint32_t BoxColor;      // white, opaque
  uint32_t BgColor;       // black, opaque
  uint32_t LabelColor;    // white, opaque
  uint32_t MapColor;      // white, opaque

  // 13. Display switches.
  int DisplaySurf[MAXVARS], DisplayHSlice[MAXVARS], DisplayVSlice[MAXVARS];
  int DisplayCHSlice[MAXVARS], DisplayCVSlice[MAXVARS];
  int DisplayHWind[2], DisplayVWind[2], DisplayHStream[2], DisplayVStream[2];
  int DisplayTraj[8];  // set 0 shown by default

  // 14. Graphic tables.
  iso_graphic Surf[MAXVARS][MAXTIMES];
  hslice_graphic HSliceTable[MAXVARS][MAXTIMES];
  vslice_graphic VSliceTable[MAXVARS][MAXTIMES];
  chslice_graphic CHSliceTable[MAXVARS][MAXTIMES];
  cvslice_graphic CVSliceTable[MAXVARS][MAXTIMES];
  hwind_graphic HWindTable[2][MAXTIMES];
  vwind_graphic VWindTable[2][MAXTIMES];
  hstream_graphic HStreamTable[2][MAXTIMES];
  vstream_graphic VStreamTable[2][MAXTIMES];
  traj_graphic* TrajTable[10000];
  int NumTraj;  // trajectories in TrajTable

  // 15. Display modes.
  int ContnumFlag;  // TALVOR_CONTOUR_NUMBERS, default 1
  int DisplayTopo, DisplayMap, DisplayTexture;
  int CoordFlag;    // TALVOR_GRID_COORDS
  int DisplayBox;   // default 1
  int DisplayClock; // default 1
  int PrettyFlag, DisplayInfo, DisplayProbe;
  int DisplayCursor;  // default 0
  int DisplayLegends, JulianDate, WindBarbs;

  // 16. Box, cursor and legends.
  float Xmin, Xmax, Ymin, Ymax, Zmin, Zmax;  // box extent
  float CursorX, CursorY, CursorZ;           // 3-D cursor in box coordinates
  int CurvedBox;
  float BoxAspect[3];
  float BoxVerts[2000][3];
  int NumBoxVerts;
  int TickFlag;
  int LegendPosition;  // default 29 = TALVOR_BOTTOM
  int LegendSize;      // pixels, default 128

  // 17. Projection.
  int Projection;
  int UserProjection;    // given at initialisation, default -1: take the file's
  float* UserProjArgs;   // its copied arguments (std::malloc; freed with the record)
  float NorthBound, SouthBound, WestBound, EastBound;
  float RowInc, ColInc;
  float Lat1, Lat2;
  float PoleRow, PoleCol;
  float CentralLat, CentralLon;
  float CentralRow, CentralCol;
  float Rotation;
  float Cone, Hemisphere, ConeFactor;
  float CosCentralLat, SinCentralLat;
  float StereoScale, InvScale;
  float CylinderScale;

  // 18. Vertical system.
  int VerticalSystem;
  int UserVerticalSystem;  // default -1
  float* UserVertArgs;     // std::malloc; freed with the record
  float LevInc, BottomBound, TopBound;
  float Height[MAXLEVELS];  // height of each level
  int LogFlag;
  float LogScale, LogExp, Ptop, Pbot;

  // 19. Memory pool (the block itself comes from plain allocation).
  uint8_t* mempool;   // null without a pool
  memory_node* head;  // first block
  memory_node* tail;  // last block
  memory_node* guess; // a free block to try first, or null
  int memory_limit;   // pool bytes, 0 = no pool
  int memory_used;    // bytes in use, headers and permanent blocks included
  void* PlainBlocks;  // without a pool: the chain of ordinary allocations, so
                      // that a reset gives them up at once as a pool would

  // 20. View and window.
  int GfxProjection;     // TALVOR_PERSPECTIVE mode
  float Zoom;            // default 1.0
  float FrontClip;       // 0 to 0.99
  float CTM[16];         // current view matrix, default identity
  unsigned long GfxWindow;  // the 3-D window (an X window id)
  int WinWidth, WinHeight;
  float LineWidth;       // default 1.0
  char FontName[100];    // X font of the 3-D window
  int FontHeight;        // default 20
  int FontDescent;
  int AlphaMode;         // transparency by blending instead of stipples
  int DepthCue;          // TALVOR_DEPTHCUE mode, default 1
  double ModelMat[16], ProjMat[16];  // read back after each 3-D set-up
  void* GLContext;       // the GLX context (the render layer's type)
  void* FontStruct;      // the X font structure (the render layer's type)
  int FontBase;          // first display list of the font

  // 21. Topography.
  char TopoName[1000];
  int HiResTopo;
  float Topo_westlon, Topo_eastlon, Topo_northlat, Topo_southlat;
  int Topo_rows, Topo_cols;
  int16_t* TopoData;  // heights of the topography file (pool), null when absent
  int LatSamples, LonSamples;
  int TopoFlag;       // a topography is loaded
  int TopoRows, TopoCols;      // mesh size
  float (*TopoVertex)[3];      // ordinary allocation, as the rest of the mesh
  float (*TopoNormal)[3];
  float (*TopoTexcoord)[2];
  float (*TopoFlatVertex)[3];
  uint8_t* TopoHeightIndex;
  int TopoColorVar;            // -1: colored by height
  uint32_t TopoColors[MAXVARS][256];
  uint32_t TopoHeightColors[256];
  uint8_t* TopoIndexes[MAXTIMES];  // per step, from the recoloring task (pool)
  float MinTopoHgt, MaxTopoHgt;

  // 22. Textures.
  int TextureFlag;
  char TextureName[100], SequenceName[100];

  // 23. External functions and probe.
  int FirstArea;  // default -1
  int ExtFuncErrors;
  int ExtFuncSocket[8];
  float ProbeRow, ProbeCol, ProbeLev;

  // 24. Frame cache (ordinary allocation).
  void* FrameCache[MAXTIMES];
  int FramesInvalid;

  // 25. Grid file and grid cache.
  int SarvicFile[MAXTIMES][MAXVARS], SarvicGrid[MAXTIMES][MAXVARS];  // always 0
  float* Ga[MAXTIMES][MAXVARS];  // per-level scale of each grid
  float* Gb[MAXTIMES][MAXVARS];  // per-level bias
  int CompressMode;              // bytes per value of the open file
  tlgstruct G;                   // header of the open file
  cache_entry* Cache;
  int MaxCachedGrids, NumCachedGrids, CacheClock;
  grid_cache_ref GridCache[MAXTIMES][MAXVARS];
  int PreloadCache, VeryLarge;

  // 26. Texture images per step (ordinary allocation).
  int TextureWidth[MAXTIMES], TextureHeight[MAXTIMES], TextureComponents[MAXTIMES];
  void* TextureImage[MAXTIMES];

  // 27. Text labels.
  text_label* FirstLabel;

  // 28. Map outlines (held in the record).
  char MapName[1000];
  float MapVert[30000][3], FlatMapVert[30000][3];
  int Start[3000], Len[3000];
  int SegCount, VertCount;
  float ClipMinX, ClipMaxX, ClipMinY, ClipMaxY;
  int MapFlag;

  // 29. Trajectory scales.
  float Uscale[MAXROWS][MAXCOLUMNS], Vscale[MAXROWS][MAXCOLUMNS];
  float Wscale[MAXLEVELS];

  // 30. Recent-use stamps (0: nothing of that kind to discard).
  int RecentIso[MAXVARS], RecentHSlice[MAXVARS], RecentVSlice[MAXVARS];
  int RecentCHSlice[MAXVARS], RecentCVSlice[MAXVARS];
  int RecentHWind[2], RecentVWind[2], RecentHStream[2], RecentVStream[2];
  int RecentTraj[8];

  // 31. Color-table curve parameters, seven floats a set.
  float CHSliceParams[MAXVARS][7], CVSliceParams[MAXVARS][7], IsoParams[MAXVARS][7];
  float VolumeParams[MAXVARS][7], TrajParams[MAXVARS][7], TopoParams[MAXVARS][7];
  float TopoHeightParams[7];
};

namespace talvor::engine {

// A new zero-filled record with its defaults (init_context); null when the
// allocation fails.
talvor_context* new_context();

// Zero-fills the record and sets the defaults.
void init_context(talvor_context* ctx);

// Prepares a record for another data file: the pool becomes one free block
// again, every graphic table is emptied (NumTraj 0), the wind and trajectory
// variables become -1, the expression texts are cleared, the view is reset
// and CursorColor points at trajectory set 0. Waiting work-queue entries of
// the record are cancelled and its saved frames released (hook). Settings,
// colors and display switches stay.
void clear_context(talvor_context* ctx);

// Cancels the record's queue entries, releases its window and GL context
// first when free_window is set (through the render layer's hook), then its
// saved frames (hook), closes its grid file, frees the pool block, the ordinary blocks made without a
// pool, the user projection and vertical arguments and the record itself.
// Null does nothing.
void destroy_context(talvor_context* ctx, int free_window);

// Set by the render layer: releases a record's GL context and 3-D window.
extern void (*free_window_hook)(talvor_context* ctx);
// Set by the render layer: releases the record's saved animation frames
// (ordinary allocation). Called by clear_context and destroy_context.
extern void (*free_frames_hook)(talvor_context* ctx);

// Narrows WindNl/WindLow to the levels of one wind variable; a negative
// variable changes nothing.
void adjust_wind_level_info(talvor_context* ctx, int var);
// WindNl = MaxNl, WindLow = 0, then narrowed by the wind and trajectory
// variables of both sets.
void compute_wind_levels(talvor_context* ctx);

}  // namespace talvor::engine
