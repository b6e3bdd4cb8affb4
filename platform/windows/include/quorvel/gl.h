// OpenGL: on Windows, the system's opengl32 (link opengl32).
#pragma once

#include "quorvel/win.h"

#include <GL/gl.h>
