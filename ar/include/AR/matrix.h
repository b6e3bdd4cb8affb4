/*
 * Small dense matrices and vectors on the heap, row-major.
 */
#ifndef AR_MATRIX_H
#define AR_MATRIX_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  double* m;
  int row;
  int clm;
} ARMat;

typedef struct {
  double* v;
  int clm;
} ARVec;

/* Element (r, c) of an ARMat, 0-based. */
#define ARELEM0(mat, r, c) ((mat)->m[(r) * ((mat)->clm) + (c)])
/* Element (r, c) of an ARMat, 1-based. */
#define ARELEM1(mat, r, c) ARELEM0(mat, (r)-1, (c)-1)

/* Allocation returns NULL when out of memory or for a non-positive size. */
ARMat* arMatrixAlloc(int row, int clm);
int arMatrixFree(ARMat* m);
ARMat* arMatrixAllocDup(ARMat* source);
ARMat* arMatrixAllocUnit(int dim);
ARMat* arMatrixAllocMul(ARMat* a, ARMat* b);
ARMat* arMatrixAllocTrans(ARMat* source);
ARMat* arMatrixAllocInv(ARMat* source);

/* These return 0, or -1 on mismatched sizes (or a singular matrix for the inverses). */
int arMatrixDup(ARMat* dest, ARMat* source);
int arMatrixUnit(ARMat* unit);
int arMatrixMul(ARMat* dest, ARMat* a, ARMat* b);
int arMatrixTrans(ARMat* dest, ARMat* source);
int arMatrixInv(ARMat* dest, ARMat* source);
int arMatrixSelfInv(ARMat* m);
double arMatrixDet(ARMat* m);
int arMatrixDisp(ARMat* m);

ARVec* arVecAlloc(int clm);
int arVecFree(ARVec* v);
double arVecInnerproduct(ARVec* x, ARVec* y);
int arVecDisp(ARVec* v);

#ifdef __cplusplus
}
#endif

#endif
