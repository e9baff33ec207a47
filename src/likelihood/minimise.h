// Brent minimisation in one dimension and alternating two-parameter minimisation.
#pragma once

// A target function: the value to minimise at x. ctx is handed through
// unchanged from the caller of the minimiser (the likelihood workspace, the
// vertex being moved, ...), so that a target needs no global state to know
// what it evaluates.
typedef double (*targetfunc)(double x, void *ctx);

double brent(double ax, double bx, double cx, targetfunc f, void *ctx, double tol, double *foptx,
             double *f2optx, double fax, double fbx, double fcx, int *converged);
double onedimenmin(double xmin, double xguess, double xmax, targetfunc f, void *ctx, double tol,
                   double *fx, double *f2x);
void twodimenmin(double tol, int active1, double min1, double *x1, double max1, targetfunc func1,
                 void *ctx1, double *err1, int active2, double min2, double *x2, double max2,
                 targetfunc func2, void *ctx2, double *err2);
