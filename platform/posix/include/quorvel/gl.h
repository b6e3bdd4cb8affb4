// OpenGL as the check program paints its own view with it: a clear colour and a clear.
// Our POSIX layer answers these over the simulated screen (platform/posix/gdi); on
// Windows this is the system's opengl32.
#pragma once

typedef float GLfloat;
typedef unsigned int GLbitfield;

#define GL_COLOR_BUFFER_BIT 0x00004000

// Without a current context (wglMakeCurrent) both do nothing, as in OpenGL.
void glClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void glClear(GLbitfield mask);
