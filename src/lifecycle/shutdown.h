#pragma once

// The once-only teardown that every way out goes through. A second call, from any
// caller, does nothing at all.
void shutdownAll();

// Frees the frame tick's two buffers and forgets their size; the camera switch does
// the same before it rebuilds the graph.
void freeFrameBuffers();
