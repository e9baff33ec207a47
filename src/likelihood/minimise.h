// Brent minimisation in one dimension and alternating two-parameter minimisation.
#pragma once

typedef double (*targetfunc)(double);

double brent(double ax, double bx, double cx, targetfunc f, double tol, double *foptx,
             double *f2optx, double fax, double fbx, double fcx, int *converged);
double onedimenmin(double xmin, double xguess, double xmax, targetfunc f, double tol, double *fx,
                   double *f2x);
void twodimenmin(double tol, int active1, double min1, double *x1, double max1, targetfunc func1,
                 double *err1, int active2, double min2, double *x2, double max2, targetfunc func2,
                 double *err2);
