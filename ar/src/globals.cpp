// The library's global state that callers see by name.
#include <AR/ar.h>

#include <cstddef>

extern "C" {

int arDebug = 0;
ARUint8* arImage = nullptr;
int arFittingMode = DEFAULT_FITTING_MODE;
int arImageProcMode = DEFAULT_IMAGE_PROC_MODE;
int arTemplateMatchingMode = DEFAULT_TEMPLATE_MATCHING_MODE;
int arMatchingPCAMode = DEFAULT_MATCHING_PCA_MODE;
ARParam arParam;
int arImXsize = 0;
int arImYsize = 0;
}

// Callers exchange these records with files and with other builds of the API, so
// their layout is part of the interface.
static_assert(sizeof(ARParam) == 136);
static_assert(offsetof(ARParam, mat) == 8);
static_assert(offsetof(ARParam, dist_factor) == 104);
static_assert(sizeof(ARMarkerInfo) == 200);
static_assert(offsetof(ARMarkerInfo, cf) == 16);
static_assert(offsetof(ARMarkerInfo, pos) == 24);
static_assert(offsetof(ARMarkerInfo, line) == 40);
static_assert(offsetof(ARMarkerInfo, vertex) == 136);
