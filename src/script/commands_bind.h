// Internal to the script commands: the shape of a group's command table,
// and the group tables.
#pragma once

#include "script/commands.h"

namespace talvor::script::detail {

struct CommandEntry {
  const char* name;
  Tcl_CmdProc proc;
};

struct CommandGroup {
  const CommandEntry* entries;
  int count;
};

// The group tables, each in registration order.
CommandGroup setup_commands();      // library level and context initialisation
CommandGroup data_commands();       // time steps, variables, grids, topography, derived variables
CommandGroup draw_commands();       // drawing and display modes
CommandGroup view_commands();       // view, matrix, camera
CommandGroup color_commands();      // colors and color tables
CommandGroup graphics_commands();   // graphics and trajectories
CommandGroup label_commands();      // labels, cursor, coordinates
CommandGroup image_commands();      // image formats, saving, settings files, sleep

}  // namespace talvor::script::detail

#define TALVOR_CMD_GROUP(fn, table) \
  CommandGroup fn() { return {table, static_cast<int>(sizeof(table) / sizeof(table[0]))}; }
