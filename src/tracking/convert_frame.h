// The grabber's frame turned into the tracker's: bottom-up rows of B, G, R become
// top-down rows of B, G, R, 255. One pass at memory speed; it runs on every tick.
#pragma once

#include <cstddef>

// Rows follow each other without a gap on both sides: width * 3 bytes in, width * 4
// out. Picks the fastest form this processor runs, once.
void convertFrame(const unsigned char* source, unsigned char* destination, int width, int height);

// The forms convertFrame chooses between, open so that each can be checked against
// the byte loop and timed beside memcpy.
void convertFrameBytes(const unsigned char* source, unsigned char* destination, int width, int height);
void convertFrameWords(const unsigned char* source, unsigned char* destination, int width, int height);
// 1 when this build and this processor can run the shuffle form.
int shuffleConversionAvailable();
// Only to be called when shuffleConversionAvailable() says 1.
void convertFrameShuffle(const unsigned char* source, unsigned char* destination, int width, int height);
