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
// Cyclic coordinate descent over n bounded parameters x. The target f[k]
// (context ctx[k]) is the value at x with x[k] replaced by its argument: it
// reads the other coordinates from x itself. A pass fits each coordinate in
// turn with onedimenmin over [min[k], max[k]] from its current value,
// storing the result in x[k]; before the fits, from the second pass on, it
// searches the line through the start and the end of the last pass (up to
// 100 times that step), and with withfactor first a common factor of all
// coordinates (1/100 to 100; for parameters that matter through their
// ratios to a fixed one). These searches evaluate points with several
// coordinates changed through f[0], and each coordinate is held within its
// bounds. The descent stops after a pass that lowers the target by less
// than ftol or after maxpasses passes. err[k]
// receives the standard error of x[k] from the curvature of its last fit,
// as twodimenmin gives it. Returns the target value at x.
double cyclicmin(int n, double tol, double ftol, int maxpasses, const double *min, double *x,
                 const double *max, const targetfunc *f, void *const *ctx, double *err,
                 bool withfactor);
