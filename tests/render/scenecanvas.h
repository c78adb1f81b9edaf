// The off-screen canvas as a game frame draws on it: the shaders loaded, a
// depth buffer beside the canvas's colour, the test's own camera and the
// canvas's size as the screen's, and the main menu off. `end` puts back what
// `begin` changed.
#pragma once

#include <unistd.h>

#include "gl/shader.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "shell/window.h"
#include "ui/hudcanvas.h"
#include "ui/menus.h"
#include "gl/mapshaders.h"

struct scenecanvas
{
    physobj cam;
    physobj *oldcam = nullptr;
    int oldw = 0, oldh = 0, oldmenu = 0;
    bool started = false;

    // False when the shaders or the frame buffer are not usable.
    bool begin()
    {
        if(chdir(GLIMMERHAVN_SOURCE)) return false;
        if(!shadersloaded) loadshaders();
        if(!shadersloaded) return false;
        readymapshaders();
        oldcam = curcamera;
        curcamera = &cam;
        oldw = screenw;
        oldh = screenh;
        screenw = hudcanvas::width;
        screenh = hudcanvas::height;
        oldmenu = mainmenu;
        mainmenu = 0;
        started = true;
        glBindFramebuffer(GL_FRAMEBUFFER, hudcanvas::fbo);
        static GLuint depth = 0;
        if(!depth)
        {
            glGenRenderbuffers(1, &depth);
            glBindRenderbuffer(GL_RENDERBUFFER, depth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, hudcanvas::width, hudcanvas::height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        }
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    void end()
    {
        if(!started) return;
        started = false;
        curcamera = oldcam;
        screenw = oldw;
        screenh = oldh;
        mainmenu = oldmenu;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
};
