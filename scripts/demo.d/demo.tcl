# The demo's batch script: isosurfaces of vertical wind for every time step,
# a horizontal colored slice of the west-east wind, the view tilted, the
# picture saved twice, and the program ended.
talvor_set_isosurface $ctx W 0.1
talvor_make_isosurface $ctx TALVOR_ALL_TIMES W 0
talvor_enable_graphics $ctx TALVOR_ISOSURF W TALVOR_ON
talvor_set_chslice $ctx U 4
talvor_make_chslice $ctx TALVOR_ALL_TIMES U 0
talvor_enable_graphics $ctx TALVOR_CHSLICE U TALVOR_ON
talvor_set_view $ctx -60 0 20 0.9
talvor_draw_frame $ctx
talvor_save_window $ctx out/demo.xwd TALVOR_XWD
talvor_save_window $ctx out/demo.gif TALVOR_GIF
exit
