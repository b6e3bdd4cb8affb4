// The settings file .\Quorvel.ini: which pattern to look for, how wide the printed
// marker is, and how the script is to play the scene's animation.
#pragma once

// What the settings file says about the marker; read once at start-up and held in the
// lifecycle's AppState.
struct TrackerSettings {
  char patternPath[260];
  double markerWidth;
  int threshold;  // [MARKER] threshold: 0..255, or autoThreshold
  // [DISPLAY] video=tracked: the software colour key shows the frame whose pose was
  // just sent, not the camera's latest, so the video and Poser's view agree in time.
  int videoTracked;
};

// threshold=auto: the marker library picks the level frame by frame.
constexpr int autoThreshold = -1;
// Without the key: the level every earlier settings file has been tracked with.
constexpr int defaultThreshold = 100;

// Reads [MARKER] into the lifecycle's TrackerSettings and sends the anim line built
// from [ANIMATION]. 1 on success; 0 after its own box.
int readSettings();

// "<file> [<section>] '<key>' <problem>", or "<file> <problem>" without a key.
void reportSettingsError(const char* file, const char* section, const char* key, const char* problem);

// How one [ANIMATION] text becomes its anim value; `length` is what the profile call
// returned. A bound (min, max) starting with c or C means "current", -1.
int animBoundValue(const char* text, unsigned long length);
int animStepValue(const char* text, unsigned long length);
unsigned animYoyoValue(const char* text, unsigned long length);

// [MARKER] threshold: defaultThreshold when empty, a whole number 0..255, or auto in
// any case; 0 into *threshold for anything else, which is 'threshold' illegal.
int thresholdValue(const char* text, unsigned long length, int* threshold);

// [DISPLAY] video: latest (or empty, or no key) into *tracked as 0, tracked as 1, in any
// case; 0 for anything else, which is 'video' illegal.
int videoValue(const char* text, unsigned long length, int* tracked);
