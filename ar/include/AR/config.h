/*
 * Build configuration of the Quorvel marker library: pixel format, processing
 * modes and the fixed limits every caller may rely on.
 */
#ifndef AR_CONFIG_H
#define AR_CONFIG_H

#define AR_HEADER_VERSION_MAJOR 2
#define AR_HEADER_VERSION_MINOR 72
#define AR_HEADER_VERSION_TINY 1
#define AR_HEADER_VERSION_STRING "2.72.1"

/* Pixel formats. Only BGRA is built; the others are named for callers that test them. */
#define AR_PIXEL_FORMAT_RGB 1
#define AR_PIXEL_FORMAT_BGR 2
#define AR_PIXEL_FORMAT_RGBA 3
#define AR_PIXEL_FORMAT_BGRA 4
#define AR_PIXEL_FORMAT_ABGR 5
#define AR_PIXEL_FORMAT_MONO 6
#define AR_PIXEL_FORMAT_ARGB 7
#define AR_PIXEL_FORMAT_2vuy 8
#define AR_PIXEL_FORMAT_UYVY AR_PIXEL_FORMAT_2vuy
#define AR_PIXEL_FORMAT_yuvs 9
#define AR_PIXEL_FORMAT_YUY2 AR_PIXEL_FORMAT_yuvs

#define AR_DEFAULT_PIXEL_FORMAT AR_PIXEL_FORMAT_BGRA
#define AR_PIX_SIZE_DEFAULT 4
#define AR_PIX_SIZE AR_PIX_SIZE_DEFAULT

/* Pose fitting: to undistorted corners, or to corners re-distorted into the input image. */
#define AR_FITTING_TO_IDEAL 0
#define AR_FITTING_TO_INPUT 1
#define DEFAULT_FITTING_MODE AR_FITTING_TO_INPUT

/* Image processing resolution. Only full resolution is implemented. */
#define AR_IMAGE_PROC_IN_FULL 0
#define AR_IMAGE_PROC_IN_HALF 1
#define DEFAULT_IMAGE_PROC_MODE AR_IMAGE_PROC_IN_FULL

/* Template matching. */
#define AR_TEMPLATE_MATCHING_COLOR 0
#define AR_TEMPLATE_MATCHING_BW 1
#define DEFAULT_TEMPLATE_MATCHING_MODE AR_TEMPLATE_MATCHING_COLOR

#define AR_MATCHING_WITHOUT_PCA 0
#define AR_MATCHING_WITH_PCA 1
#define DEFAULT_MATCHING_PCA_MODE AR_MATCHING_WITHOUT_PCA

/* Limits. */
#define AR_SQUARE_MAX 30
#define AR_PATT_NUM_MAX 50
#define AR_PATT_SIZE_X 16
#define AR_PATT_SIZE_Y 16
#define AR_PATT_SAMPLE_NUM 64
#define AR_CHAIN_MAX 10000
/* Dark-pixel bounds of a square at 640 x 480; other frame sizes keep the same share. */
#define AR_AREA_MAX 100000
#define AR_AREA_MIN 70

/* Room for every current square plus one ghost per pattern id in arDetectMarker's output. */
#define AR_MARKER_OUTPUT_MAX (AR_SQUARE_MAX + AR_PATT_NUM_MAX)

#define AR_GET_TRANS_MAT_MAX_LOOP_COUNT 5
#define AR_GET_TRANS_MAT_MAX_FIT_ERROR 1.0
#define AR_GET_TRANS_CONT_MAT_MAX_FIT_ERROR 1.0

#define AR_GL_CLIP_NEAR 50.0
#define AR_GL_CLIP_FAR 5000.0

#define AR_HMD_XSIZE 640
#define AR_HMD_YSIZE 480

#define AR_PARAM_NMIN 6
#define AR_PARAM_NMAX 1000
#define AR_PARAM_C34 100.0

#endif
