// Brent's one-dimensional minimiser, the bracketing wrapper that also returns
// the curvature, the alternating minimiser of up to two parameters, and the
// cyclic coordinate descent over more.
#include "likelihood/minimise.h"

#include "util/containers.h"

#include <cmath>

namespace {

const int ITMAX = 100;
const double CGOLD = 0.381966;
// Keeps the tolerance above zero when x is near 0, where tol * |x| vanishes.
const double ZEPS = 1.0e-10;

double sign(double a, double b) {
    return b >= 0.0 ? std::fabs(a) : -std::fabs(a);
}

} // namespace

// Keeps the minimum inside [a, b], with x the best point so far and w and v the runners-up, and
// steps either to the vertex of the parabola through the three or by golden section. ax and cx may
// come in either order, bx lies between them, and fax, fbx and fcx must already hold f there.
// After ITMAX steps x is still returned, with *converged 0.
double brent(double ax, double bx, double cx, targetfunc f, void *ctx, double tol, double *foptx,
             double *f2optx, double fax, double fbx, double fcx, int *converged) {
    double a = ax < cx ? ax : cx;
    double b = ax > cx ? ax : cx;
    double x = bx, fx = fbx;
    double w, fw, v, fv;
    if (fcx > fax) {
        w = ax;
        fw = fax;
        v = cx;
        fv = fcx;
    } else {
        w = cx;
        fw = fcx;
        v = ax;
        fv = fax;
    }
    double d = 0.0, e = 0.0;
    *converged = 0;
    for (int iter = 0; iter < ITMAX; iter++) {
        double xm = 0.5 * (a + b);
        double tol1 = tol * std::fabs(x) + ZEPS;
        double tol2 = 2.0 * tol1;
        // True once the farther end of [a, b] is within tol2 of x: for a = 1, b = 1.4, x = 1.1
        // that distance is 0.1 + 0.2 = 0.3.
        if (std::fabs(x - xm) <= (tol2 - 0.5 * (b - a))) {
            *converged = 1;
            break;
        }
        // e is the step before last; it starts at 0, so the first step is a golden section.
        if (std::fabs(e) > tol1) {
            double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            // With q made positive, the bounds on p / q below need no division, and q = 0 falls to
            // the golden section.
            if (q > 0.0) p = -p;
            q = std::fabs(q);
            double etemp = e;
            e = d;
            if (std::fabs(p) >= std::fabs(0.5 * q * etemp) || p <= q * (a - x) ||
                p >= q * (b - x)) {
                e = x >= xm ? a - x : b - x;
                d = CGOLD * e;
            } else {
                d = p / q;
                double u = x + d;
                if (u - a < tol2 || b - u < tol2) d = sign(tol1, xm - x);
            }
        } else {
            e = x >= xm ? a - x : b - x;
            d = CGOLD * e;
        }
        // f is not sampled closer than tol1 to x, where differences would be mostly rounding.
        double u = std::fabs(d) >= tol1 ? x + d : x + sign(tol1, d);
        double fu = f(u, ctx);
        if (fu <= fx) {
            if (u >= x)
                a = x;
            else
                b = x;
            v = w;
            fv = fw;
            w = x;
            fw = fx;
            x = u;
            fx = fu;
        } else {
            if (u < x)
                a = u;
            else
                b = u;
            if (fu <= fw || w == x) {
                v = w;
                fv = fw;
                w = u;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    // Curvature of the parabola through the three best points. Coinciding
    // points are spread by 1e-10 so that the parabola is defined.
    if (x == w || x == v || w == v) {
        // These are extra calls of f, so a target that stores its trial value is left at x +
        // 1e-10, not at the result.
        v = x - 1e-10;
        fv = f(v, ctx);
        w = x + 1e-10;
        fw = f(w, ctx);
    }
    // 2 [fv (x-w) + fx (w-v) + fw (v-x)] / [v^2 (x-w) + x^2 (w-v) + w^2 (v-x)],
    // rearranged so that rounding cancels: a flat target gives exactly 0.
    double num = (fv - fx) * (x - w) + (fw - fx) * (v - x);
    double denom = (x - w) * (w - v) * (x - v);
    *f2optx = 2.0 * num / denom;
    *foptx = fx;
    return x;
}

namespace {

// onedimenmin; with fguess the target value at xguess is that value instead
// of an evaluation.
double bracketedmin(double xmin, double xguess, const double *fguess, double xmax, targetfunc f,
                    void *ctx, double tol, double *fx, double *f2x) {
    double eps = xguess * tol * 50.0;
    double ax = xguess - eps > xmin ? xguess - eps : xmin;
    double cx = xguess + eps < xmax ? xguess + eps : xmax;
    double fa = f(ax, ctx);
    double fb = fguess != nullptr ? *fguess : f(xguess, ctx);
    double fc = f(cx, ctx);
    int converged;
    if (fb > fa || fb > fc) {
        // The start is not the lowest of the three: search the whole interval.
        if (ax != xmin) fa = f(xmin, ctx);
        if (cx != xmax) fc = f(xmax, ctx);
        return brent(xmin, xguess, xmax, f, ctx, tol, fx, f2x, fa, fb, fc, &converged);
    }
    return brent(ax, xguess, cx, f, ctx, tol, fx, f2x, fa, fb, fc, &converged);
}

} // namespace

double onedimenmin(double xmin, double xguess, double xmax, targetfunc f, void *ctx, double tol,
                   double *fx, double *f2x) {
    return bracketedmin(xmin, xguess, nullptr, xmax, f, ctx, tol, fx, f2x);
}

namespace {

// One fit of one parameter from *x (moved inside when it lies on a bound);
// fstart, if not null, is the target value at *x. *fx receives the target
// value at the result. Returns whether the parameter moved by more than
// 3.3 tol.
bool fitone(double tol, double min, double *x, double max, targetfunc func, void *ctx, double *err,
            const double *fstart, double *fx) {
    if (*x <= min || *x >= max) fstart = nullptr;
    if (*x <= min) *x = min + 0.2 * (max - min);
    if (*x >= max) *x = max - 0.2 * (max - min);
    double start = *x;
    double f2x;
    double result = bracketedmin(min, *x, fstart, max, func, ctx, tol, fx, &f2x);
    if (result < min) result = min;
    if (result > max) result = max;
    *x = result;
    double curv = std::fabs(f2x);
    *err = curv > 1.0 / (max * max) ? std::sqrt(1.0 / curv) : max;
    return std::fabs(result - start) > 3.3 * tol;
}

bool minimiseone(double tol, double min, double *x, double max, targetfunc func, void *ctx,
                 double *err) {
    double fx;
    return fitone(tol, min, x, max, func, ctx, err, nullptr, &fx);
}

} // namespace

void twodimenmin(double tol, int active1, double min1, double *x1, double max1, targetfunc func1,
                 void *ctx1, double *err1, int active2, double min2, double *x2, double max2,
                 targetfunc func2, void *ctx2, double *err2) {
    int nump = (active1 ? 1 : 0) + (active2 ? 1 : 0);
    for (int pass = 0; pass < 10; pass++) {
        bool changed = false;
        if (active1 && minimiseone(tol, min1, x1, max1, func1, ctx1, err1)) changed = true;
        if (active2 && minimiseone(tol, min2, x2, max2, func2, ctx2, err2)) changed = true;
        // A single parameter needs no alternation; with two, a pass that moves neither ends the
        // search.
        if (nump == 1 || !changed) break;
    }
}

namespace {

// The line through two points of a cyclic descent: x(s) = from + s d, each
// coordinate held within its bounds. s = 1 is the end of the last pass.
struct descentline {
    int n;
    const double *from, *d, *min, *max;
    double *x; // the point the targets read
    targetfunc f0;
    void *ctx0;
};

void pointonline(const descentline *l, double s) {
    for (int k = 0; k < l->n; k++) {
        double v = l->from[k] + s * l->d[k];
        l->x[k] = v < l->min[k] ? l->min[k] : (v > l->max[k] ? l->max[k] : v);
    }
}

// The target at x(s): the whole point is written into x, and the target of
// the first coordinate, which reads the others from there, evaluates it.
double alongline(double s, void *ctx) {
    const descentline *l = static_cast<const descentline *>(ctx);
    pointonline(l, s);
    return l->f0(l->x[0], l->ctx0);
}

// The longest step of a line search, in units of the last pass, and the
// range of a common factor.
const double MAXSTRETCH = 100.0;

// Minimises along the line of l from its point s = 1, where the target is
// *fx, within [smin, smax]; moves l->x to the best point and *fx to the
// value there.
void linesearch(const descentline *l, double smin, double smax, double tol, double *fx) {
    double f2s, start = *fx;
    double s = bracketedmin(smin, 1.0, &start, smax, alongline, const_cast<descentline *>(l), tol,
                            fx, &f2s);
    pointonline(l, s);
}

} // namespace

double cyclicmin(int n, double tol, double ftol, int maxpasses, const double *min, double *x,
                 const double *max, const targetfunc *f, void *const *ctx, double *err,
                 bool withfactor) {
    dvector from = new_dvector(n), d = new_dvector(n), origin = new_dvector(n);
    // The target at the current point, known to every search that starts
    // there; at the start it is evaluated, so that a start at the minimum
    // costs one pass.
    double fx = f[0](x[0], ctx[0]);
    for (int pass = 0; pass < maxpasses; pass++) {
        const double fprev = fx;
        if (withfactor) {
            // All coordinates by one factor: the line through the origin.
            for (int k = 0; k < n; k++) d[k] = x[k];
            descentline l = {n, origin, d, min, max, x, f[0], ctx[0]};
            linesearch(&l, 1.0 / MAXSTRETCH, MAXSTRETCH, tol, &fx);
        }
        if (pass > 0) {
            // The line through the start and the end of the last pass: where
            // parameters are correlated, one-dimensional fits creep along a
            // ridge that this search follows in one go.
            for (int k = 0; k < n; k++) d[k] = x[k] - from[k];
            descentline l = {n, from, d, min, max, x, f[0], ctx[0]};
            linesearch(&l, 0.0, MAXSTRETCH, tol, &fx);
        }
        for (int k = 0; k < n; k++) from[k] = x[k];
        for (int k = 0; k < n; k++) {
            const double fstart = fx;
            fitone(tol, min[k], &x[k], max[k], f[k], ctx[k], &err[k], &fstart, &fx);
        }
        if (fprev - fx < ftol) break;
    }
    free_dvector(from);
    free_dvector(d);
    free_dvector(origin);
    return fx;
}
