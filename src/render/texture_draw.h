// Textures in GL: the current step's picture handed to GL once per change of
// pixel block, texturing on and off, and textured quad meshes.
#pragma once

struct talvor_context;

// Makes step t's picture the 2-D texture of the current GL context (loaded
// only when its pixel block differs from the last one handed to that
// context). 0.
int use_texture(talvor_context* ctx, int t);
// Texturing and lighting on (current color opaque white) or off.
void enable_texture(int on);
// Quad strips between adjacent mesh rows, textured; one normal (0, 0, 1)
// per strip when normals is null. 0.
int texture_quadmeshnorm(int rows, int columns, const float (*vertices)[3],
                         const float (*normals)[3], const float (*texcoords)[2]);

namespace talvor::render {
// Lets the texture readers lower picture sides to the GL's maximum.
void install_texture_size_query();
}  // namespace talvor::render
