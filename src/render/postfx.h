// Post effects: script-defined full-screen passes after the frame.
//
// pending: the post-effect passes replace this interim header; so far only the
// release the shader teardown calls and the frame's call exist.
#pragma once

// Releases the post-effect textures and framebuffer (all of them when
// `fullclean` is set); called by the shader teardown before a GL reset.
void cleanuppostfx(bool fullclean);
// The post-effect passes over the finished picture, before the GUI and HUD.
void renderpostfx();
