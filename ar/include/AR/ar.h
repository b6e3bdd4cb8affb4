/*
 * Quorvel marker library: square pattern markers in BGRA frames and the camera
 * pose relative to them.
 *
 * All state is global and single-threaded: the active calibration, the loaded
 * patterns, the detection history and the arrays handed back by arDetectMarker.
 */
#ifndef AR_AR_H
#define AR_AR_H

#include <AR/config.h>
#include <AR/param.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef char ARInt8;
typedef short ARInt16;
typedef int ARInt32;
typedef unsigned char ARUint8;
typedef unsigned short ARUint16;
typedef unsigned int ARUint32;

/*
 * One detected square (200 bytes).
 *   area    dark pixels in the square's connected region
 *   id      pattern id (slot of arLoadPatt), -1 when cf < 0.5
 *   dir     orientation 0..3 of the best pattern block (-1 when nothing matched)
 *   cf      correlation of the best match, -1..1 (-1 for a flat patch)
 *   pos     centroid of the dark pixels, observed (distorted) image coordinates
 *   line    side lines a*x + b*y + c = 0, ideal coordinates, (a, b) unit length
 *   vertex  corners, ideal coordinates, clockwise on screen; vertex[(4 - dir) % 4]
 *           is the pattern's top-left corner as trained
 * For a square that carries an id, line and vertex lie on the image edge to a
 * fraction of a pixel; for others they run through the outermost dark pixels.
 */
typedef struct {
  int area;
  int id;
  int dir;
  double cf;
  double pos[2];
  double line[4][3];
  double vertex[4][2];
} ARMarkerInfo;

/* ---- globals ------------------------------------------------------------- */

extern int arDebug;                /* 0 */
extern ARUint8* arImage;           /* the latest frame handed to detection */
extern int arFittingMode;          /* AR_FITTING_TO_INPUT */
extern int arImageProcMode;        /* AR_IMAGE_PROC_IN_FULL (the only mode built) */
extern int arTemplateMatchingMode; /* AR_TEMPLATE_MATCHING_COLOR */
extern int arMatchingPCAMode;      /* AR_MATCHING_WITHOUT_PCA (the only mode built) */
extern ARParam arParam;            /* the active calibration */
extern int arImXsize, arImYsize;   /* the active frame size */

/* ---- set-up -------------------------------------------------------------- */

/*
 * Makes param the active calibration: every frame from now on is
 * param->xsize x param->ysize BGRA pixels. The detection buffers are sized here.
 * Returns 0, or -1 when the size is below 3 x 3 or above 8192 x 8192 pixels or the
 * buffers cannot be had (detection then fails with -1 until a calibration is made
 * active successfully).
 */
int arInitCparam(ARParam* param);

/* Library version as BCD (0x02720100); *versionStringRef, if given, receives a
   malloc'ed copy of the version text that the caller frees. */
ARUint32 arGetVersion(char** versionStringRef);

/* ---- patterns ------------------------------------------------------------ */

/*
 * Loads a pattern file into the first free slot and returns the slot (the id
 * detection reports), or -1 when the file cannot be opened, holds fewer than
 * 3072 integers, or every slot is taken. A failed load takes no slot.
 */
int arLoadPatt(const char* filename);

/* Frees a slot: 1, or -1 when it was empty or out of range. */
int arFreePatt(int patt_no);

/* Excludes a slot from matching (2) or includes it again (1): 1, or -1 when empty. */
int arActivatePatt(int patt_no);
int arDeactivatePatt(int patt_no);

/*
 * Samples the square marker_info (one of the last detection's results) from image
 * and writes it as a pattern file in its four orientations. Returns 0, or -1 when
 * marker_info is not a square of the last detection or the file cannot be written.
 */
int arSavePatt(ARUint8* image, ARMarkerInfo* marker_info, char* filename);

/*
 * Our extension: writes a pattern file from an already sampled pattern.
 * pattern[y][x][c] is the marker's inner area, upright, as 16 x 16 B, G, R values;
 * it becomes block 0 and block h is it turned counter-clockwise by h * 90 degrees.
 * Returns 0, or -1 when the file cannot be written.
 */
int arSavePattFromImage(const ARUint8 pattern[AR_PATT_SIZE_Y][AR_PATT_SIZE_X][3], const char* filename);

/* ---- detection ----------------------------------------------------------- */

/*
 * Finds squares in dataPtr (active size, BGRA; dark when B + G + R <= 3 * thresh)
 * and matches them against the loaded patterns. arDetectMarker keeps a history:
 * a square continuing a track keeps the better cf and its id, and a vanished
 * square is reported again for two frames. arDetectMarkerLite keeps none.
 * *marker_info points at a library-owned array valid until the next detection;
 * it has at most AR_MARKER_OUTPUT_MAX entries (AR_SQUARE_MAX for the Lite form).
 * Returns 0 (also when nothing is found), or -1 when the frame has more than
 * 32768 provisional dark regions or no calibration is active.
 */
int arDetectMarker(ARUint8* dataPtr, int thresh, ARMarkerInfo** marker_info, int* marker_num);
int arDetectMarkerLite(ARUint8* dataPtr, int thresh, ARMarkerInfo** marker_info, int* marker_num);

/* ---- our extension: a threshold that follows the light ------------------- */

/*
 * arDetectMarker with a threshold the library chooses for each frame. While a
 * square carrying an id was found in the previous frame, it thresholds at the middle
 * of that square's own black border and white cells, smoothed over frames, unless
 * the frame's mean grey moved by more than a quarter since (the light changed):
 * then at the frame's histogram level (Otsu's split of every eighth pixel of every
 * eighth row). While none is found, it alternates between the histogram level and,
 * in turn, the last level that found one and a ladder of levels around the
 * histogram's. One detection per frame; results, limits and failures as
 * arDetectMarker's.
 */
int arDetectMarkerAuto(ARUint8* dataPtr, ARMarkerInfo** marker_info, int* marker_num);

/* The threshold the latest arDetectMarkerAuto used (100 before the first). */
int arGetAutoThreshold(void);

/* Forgets the levels learnt: the next arDetectMarkerAuto starts from the histogram. */
void arResetAutoThreshold(void);

/* The histogram level of a frame of the active size, or -1 with no calibration. */
int arGetFrameThreshold(ARUint8* dataPtr);

/* ---- pose ---------------------------------------------------------------- */

/*
 * Marker-to-camera transform conv = [R | t] of a square of the given width
 * centred at center in marker coordinates (x right, y up, z toward the camera).
 * Returns the mean squared reprojection error per corner in pixels squared, or -1
 * when no initial estimate exists; conv is then left untouched.
 */
double arGetTransMat(ARMarkerInfo* marker_info, double center[2], double width, double conv[3][4]);

/*
 * The same, continued from prev_conv's rotation (prev_conv and conv may be the
 * same array). When the fit error exceeds 1.0 a fresh estimate is tried and kept
 * if it fits better.
 */
double arGetTransMatCont(ARMarkerInfo* marker_info, double prev_conv[3][4], double center[2], double width,
                         double conv[3][4]);

/* ---- utilities ----------------------------------------------------------- */

/*
 * Inverse of a 3x4 transform completed by the row (0 0 0 1). d may be s.
 * Returns 0, or -1 when the matrix is singular (d is then left untouched).
 */
int arUtilMatInv(double s[3][4], double d[3][4]);

/* d = s1 * s2, both completed by the row (0 0 0 1). d may be s1 or s2. Returns 0. */
int arUtilMatMul(double s1[3][4], double s2[3][4], double d[3][4]);

/*
 * Angles with rot = Rz(a) * Ry(b) * Rz(c - a): b = acos(rot[2][2]) in [0, pi],
 * a the direction of (rot[0][2], rot[1][2]), c in [-pi, pi]. rot[2][2] is clamped
 * to [-1, 1] in place. When b < 1e-6, or when the third column has no x-y part at
 * all (b = pi exactly), a = 0 and c comes from the first column. Returns 0.
 */
int arGetAngle(double rot[3][3], double* wa, double* wb, double* wc);

/* rot = Rz(a) * Ry(b) * Rz(c - a). Returns 0. */
int arGetRot(double a, double b, double c, double rot[3][3]);

/* Seconds since the last arUtilTimerReset. */
double arUtilTimer(void);
void arUtilTimerReset(void);

#ifdef __cplusplus
}
#endif

#endif
