// The likelihood-mapping diagrams as EPS and SVG documents: three triangles
// side by side, the first with one dot per quartet, the second with the
// percentages of the three regions, the third with those of the seven areas.
// A document is written as a head before the first quartet, one dot per
// quartet, and a tail after the last one.
#include <cstring>
#include <ctime>

#include "alignment/reader.h"
#include "lmap/lmap.h"
#include "quartet/quartstore.h"
#include "util/run.h"
#include "util/timing.h"

namespace {

// The corner labels of the first triangle by cluster mode: top (topology 1),
// bottom left (topology 3), bottom right (topology 2). No labels without
// clusters. With the clusters of a cluster file their names stand for the
// letters.
struct cornerlabels {
    // The texts are not owned: they are either literals or the buffers of a namedlabels, which
    // must then outlive this record.
    const char *top, *left, *right;
};

const cornerlabels *labelsfor(int nclust) {
    static const cornerlabels four = {"(a,b)-(c,d)", "(a,d)-(b,c)", "(a,c)-(b,d)"};
    // Both members of the pair come from c, so exchanging them gives the same label, and the two
    // bottom corners read alike. With two clusters the same holds for a and b.
    static const cornerlabels three = {"(a,b)-(c,c)", "(a,c)-(b,c)", "(a,c)-(b,c)"};
    static const cornerlabels two = {"(a,a)-(b,b)", "(a,b)-(a,b)", "(a,b)-(a,b)"};
    switch (nclust) {
    case 4:
        return &four;
    case 3:
        return &three;
    case 2:
        return &two;
    default:
        return nullptr;
    }
}

// The corner labels with the names of the clusters of the cluster file in
// place of a, b, c and d, each written as `escape` writes a text into the
// document.
struct namedlabels {
    // Four names, each character escaped to at most 5 characters, and the
    // brackets, commas and dash of the template.
    char top[4 * 5 * CLUSTERNAMELENGTH + 16], left[sizeof top], right[sizeof top];
};

// Appends a text to a label buffer, as EPS (postscript, escaped for a
// string in parentheses) or SVG (XML character references) needs it.
void appendescaped(char *buffer, size_t size, const char *text, bool svg) {
    size_t n = strlen(buffer);
    // The longest replacement has 5 characters, so n + 7 < size leaves room for it and the
    // terminator. A text that does not fit ends after a whole replacement, never within one such
    // as "&amp;".
    for (const char *p = text; *p != '\0' && n + 7 < size; p++) {
        const char *with = nullptr;
        // The third element keeps the string terminated when a backslash takes the first place and
        // the character moves to the second.
        char one[3] = {*p, '\0', '\0'};
        if (svg) {
            // Quotes can stay as they are, because svglabel writes the label as the content of an
            // element and not into an attribute.
            with = *p == '&' ? "&amp;" : *p == '<' ? "&lt;" : *p == '>' ? "&gt;" : nullptr;
        } else if (*p == '(' || *p == ')' || *p == '\\') {
            one[0] = '\\';
            one[1] = *p;
        }
        if (with == nullptr) with = one;
        size_t w = strlen(with);
        memcpy(buffer + n, with, w);
        n += w;
    }
    buffer[n] = '\0';
}

// The label of a corner from its template ("(a,b)-(c,d)"): every cluster
// letter becomes the cluster's name.
void namelabel(char *buffer, size_t size, const char *pattern, bool svg) {
    // appendescaped finds the end of the buffer with strlen, so the buffer must hold an empty
    // string before the first piece is added.
    buffer[0] = '\0';
    for (const char *p = pattern; *p != '\0'; p++) {
        // The letter a gives 0 and d gives 3, while brackets, commas and the dash lie below 'a'
        // and give a negative k. These are copied unchanged by the other branch.
        int k = *p - 'a';
        if (k >= 0 && k < lmclusterfile.n) {
            appendescaped(buffer, size, lmclusterfile.names[k], svg);
        } else {
            // The brackets of the template are balanced: a postscript
            // string holds them as they are.
            size_t n = strlen(buffer);
            if (n + 1 < size) {
                buffer[n] = *p;
                buffer[n + 1] = '\0';
            }
        }
    }
}

// The corner labels of the document: the cluster names where the clusters
// are those of the cluster file, else the letters.
const cornerlabels *documentlabels(namedlabels *named, cornerlabels *out, bool svg) {
    // With clusters named Frogs, Toads and Newts the template "(a,b)-(c,c)" becomes
    // "(Frogs,Toads)-(Newts,Newts)". The result may point to out, whose texts lie in named, so the
    // caller keeps both until the labels are written. It is null when the cluster mode has no
    // labels.
    const cornerlabels *lab = labelsfor(numclust);
    if (lab == nullptr || !clusterfilenames || lmclusterfile.n != numclust) return lab;
    namelabel(named->top, sizeof named->top, lab->top, svg);
    namelabel(named->left, sizeof named->left, lab->left, svg);
    namelabel(named->right, sizeof named->right, lab->right, svg);
    *out = {named->top, named->left, named->right};
    return out;
}

// Percentage of all quartets of the analysis.
double lmpercent(uli count) {
    // Multiplying by 100.0 moves the count to double first, so a large count cannot overflow the
    // integer type. Without quartets the diagrams show 0.0% instead of dividing by zero.
    return Numquartets == 0 ? 0.0 : count * 100.0 / (double)Numquartets;
}

double regionpercent(ulimatrix countarr, int region) {
    // Row Maxspc comes after the rows with sequence indices 0 to Maxspc - 1 and is read as the
    // counts of the whole analysis. Regions are numbered from 1, so region 1 is column LMREGION1
    // itself.
    return lmpercent(countarr[Maxspc][LMREGION1 + region - 1]);
}

double areapercent(ulimatrix countarr, int area) {
    // Areas are numbered from 1 as well: areas 1 to 7 are columns 0 to 6.
    return lmpercent(countarr[Maxspc][area - 1]);
}

// The height of an equilateral triangle of side 1. The literals in the documents use the same ten
// decimals, so dots and outlines meet.
const double SQRT3HALF = 0.8660254038;

// Coordinates are fractions of the side, and the postscript procedure tl turns them into points.
// The head written by initeps must therefore come first, as it defines tl.
void epsoutline(FILE *ofp) {
    fprintf(ofp, "newpath\n");
    fprintf(ofp, " 0.0 tl 0.0 tl moveto\n");
    fprintf(ofp, " 1.0 tl 0.0 tl lineto\n");
    fprintf(ofp, " 0.5 tl 0.8660254038 tl lineto\n");
    fprintf(ofp, "closepath\n");
    fprintf(ofp, "stroke\n");
}

// Both arguments are complete postscript lines: from ends in moveto, to in lineto, each with its
// own newline.
void epsstroke(FILE *ofp, const char *from, const char *to) {
    fprintf(ofp, "newpath\n");
    fprintf(ofp, "%s", from);
    fprintf(ofp, "%s", to);
    fprintf(ofp, "stroke\n");
}

void epspercent(FILE *ofp, const char *position, double percent) {
    // The position goes through %s because it holds a postscript comment, whose percent sign must
    // not be read as a format. The newline at its end is needed too: without it the comment would
    // swallow the text that follows.
    fprintf(ofp, "%s", position);
    fprintf(ofp, "(%.1f%%) show\n", percent);
}

void svgoutline(FILE *ofp) {
    // In SVG y grows downwards, so the top corner has a negative y. The side is 1000 units, which
    // makes each coordinate 1000 times the EPS one.
    fprintf(ofp, "\t<polygon points=\"0.0,-0.0 1000.0,-0.0 500.0,-866.0254038\" />\n");
}

// One attribute line of an element written one attribute per line.
void svgattr(FILE *ofp, const char *name, const char *value) {
    fprintf(ofp, "\t   %s=\"%s\"\n", name, value);
}

// A line element with its attributes in the given order (name, value pairs).
void svgline(FILE *ofp, const char *const attrs[][2], int n) {
    fprintf(ofp, "\t<line\n");
    // The last attribute also closes the element, so n must be the exact number of pairs and at
    // least 1.
    for (int i = 0; i < n; i++)
        fprintf(ofp, "\t   %s=\"%s\"%s\n", attrs[i][0], attrs[i][1], i == n - 1 ? " />" : "");
}

// A text element showing a percentage; the id comes last.
void svgpercent(FILE *ofp, const char *const attrs[][2], int n, const char *id, double percent) {
    fprintf(ofp, "\t<text\n");
    for (int i = 0; i < n; i++) svgattr(ofp, attrs[i][0], attrs[i][1]);
    // This line ends the opening tag, so the id is passed separately and must not be among attrs.
    fprintf(ofp, "\t   id=\"%s\">%.1f%%</text>\n", id, percent);
}

// The text is written as it is; markup characters in it must already be escaped, as documentlabels
// does for cluster names when svg is set.
void svglabel(FILE *ofp, const char *x, const char *y, const char *id, const char *text) {
    fprintf(ofp, "\t<text\n");
    svgattr(ofp, "x", x);
    svgattr(ofp, "y", y);
    svgattr(ofp, "text-anchor", "middle");
    fprintf(ofp, "\t   id=\"%s\">%s</text> <!-- CHANGE HERE IF NECESSARY -->\n", id, text);
}

} // namespace

// The head leaves the origin at the bottom left corner of the first triangle, so the dots plotted
// next need no offset. finisheps relies on that position when it moves on to the other two.
void initeps(FILE *ofp) {
    fprintf(ofp, "%%!PS-Adobe-3.0 EPSF-3.0\n");
    fprintf(ofp, "%%%%BoundingBox: 60 210 550 650\n");
    fprintf(ofp, "%%%%Pages: 1\n");
    fprintf(ofp, "%%%%Creator: %s (version %s)\n", "vorran", VORRAN_VERSION);
    fprintf(ofp, "%%%%Title: Likelihood Mapping Analysis\n");
    const char *date = ctime(&Starttime);
    // The text of ctime ends with a newline of its own; the fallback supplies one so that the next
    // header comment still starts on a new line.
    fprintf(ofp, "%%%%CreationDate: %s", date ? date : "\n");
    fprintf(ofp, "%%%%DocumentFonts: Helvetica\n");
    fprintf(ofp, "%%%%DocumentNeededFonts: Helvetica\n");
    fprintf(ofp, "%%%%EndComments\n");

    fprintf(ofp, "%% use inch as unit\n");
    fprintf(ofp, "/inch {72 mul} def\n");
    fprintf(ofp, "%% triangle side length (3 inch)\n");
    fprintf(ofp, "/tl {3 inch mul} def\n");
    fprintf(ofp, "%% plot one dot (x-y coordinates on stack)\n");
    fprintf(ofp, "/dot {\n");
    fprintf(ofp, "newpath\n");
    fprintf(ofp, "0.002 tl 0 360 arc  %% radius is 0.002 of the triangle length\n");
    fprintf(ofp, "closepath\n");
    fprintf(ofp, "fill\n");
    fprintf(ofp, "} def\n");

    // Two versions of the label procedure; the second (centred) is the one used.
    fprintf(ofp, "\n%% flush right show\n");
    fprintf(ofp, "/centershow {\n");
    fprintf(ofp, "   dup stringwidth pop  %% get length of string\n");
    fprintf(ofp, "   neg 0 rmoveto        %% move width to left\n");
    fprintf(ofp, "   show\n");
    fprintf(ofp, "} def\n");
    fprintf(ofp, "\n%% centered show\n");
    fprintf(ofp, "/centershow {\n");
    fprintf(ofp, "   dup stringwidth pop %% get length of string\n");
    // A label 40 points wide is moved by 40 / -2 = -20 points, so its middle lies on the position
    // set by moveto.
    fprintf(ofp, "   -2 div              %% devide length by -2\n");
    fprintf(ofp, "   0 rmoveto           %% move half width to left\n");
    fprintf(ofp, "   show\n");
    fprintf(ofp, "} def\n");

    fprintf(ofp, "%% preamble\n");
    fprintf(ofp, "/Helvetica findfont\n");
    fprintf(ofp, "12 scalefont\n");
    fprintf(ofp, "setfont\n");
    fprintf(ofp, "%% 0/0 for triangle of triangles\n");
    // This is 64.8 and 216 points from the page corner. With a side of 216 points the bottom row
    // is 2.2 sides wide and ends at 64.8 + 475.2 = 540, within the bounding box limit of 550.
    fprintf(ofp, "0.9 inch 3 inch translate\n");
    fprintf(ofp, "%% first triangle (the one with dots)\n");
    // Moves right by 0.6 of a side, which centres the first triangle over the bottom row, and up
    // by 1.2 triangle heights. finisheps undoes exactly this shift, so the two lines must change
    // together.
    fprintf(ofp, "0.6 tl 1.2 tl 0.8660254038 mul translate\n");
    epsoutline(ofp);

    // These hold the label texts while they are printed; lab may point into them, so they are
    // declared out here and not inside documentlabels.
    namedlabels named;
    cornerlabels withnames;
    const cornerlabels *lab = documentlabels(&named, &withnames, false);
    if (lab != nullptr) {
        fprintf(ofp, "%% label corners\n");
        // The top corner is at a height of 0.866, so 0.9 sets its label just above it; the bottom
        // labels lie below the base line at -0.08.
        fprintf(ofp, "0.5 tl 0.9 tl moveto\n");
        fprintf(ofp, "(%s) centershow %% CHANGE HERE IF NECESSARY\n", lab->top);
        fprintf(ofp, "-0.045 tl -0.08 tl moveto\n");
        fprintf(ofp, "(%s) centershow %% CHANGE HERE IF NECESSARY\n", lab->left);
        fprintf(ofp, "1.045 tl -0.08 tl moveto\n");
        fprintf(ofp, "(%s) centershow %% CHANGE HERE IF NECESSARY\n", lab->right);
    }
}

// Three groups are still open when this returns, so that the circles of the dots land inside fig1.
// The document is well formed only after finishsvg has closed them.
void initsvg(FILE *ofp) {
    fprintf(ofp, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
    fprintf(ofp, "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                 "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n");
    fprintf(ofp, "<svg\n");
    fprintf(ofp, "   xmlns:svg=\"http://www.w3.org/2000/svg\"\n");
    fprintf(ofp, "   xmlns=\"http://www.w3.org/2000/svg\"\n");
    fprintf(ofp, "   xmlns:xlink=\"http://www.w3.org/1999/xlink\"\n");
    fprintf(ofp, "   version=\"1.1\"\n");
    fprintf(ofp, "   baseProfile=\"full\"\n");
    fprintf(ofp, "   id=\"body\"\n");
    fprintf(ofp, "   width=\"800px\"\n");
    fprintf(ofp, "   height=\"800px\"\n");
    fprintf(ofp, "   viewBox=\"0 0 1000 1000\"\n");
    fprintf(ofp, "   preserveAspectRatio=\"none\">\n");

    fprintf(ofp, "  <defs>\n");
    fprintf(ofp, "    <style type=\"text/css\"><![CDATA[\n");
    fprintf(ofp, "      circle{ stroke: none; }\n");
    // Without "fill: none" a polygon would be filled black, the default in SVG, and the outlines
    // in the second row would cover their areas.
    fprintf(ofp, "      polygon{ stroke: black; stroke-width: 2px; fill: none; }\n");
    fprintf(ofp, "      line{ stroke: black; stroke-width: 2px; }\n");
    fprintf(ofp, "      text{ font-size:50px; }\n");
    fprintf(ofp, "    ]]></style>\n");
    fprintf(ofp, "  </defs>\n");
    fprintf(ofp, "  <title\n");
    fprintf(ofp, "     id=\"title1\">SVG drawing</title>\n");

    // A white background, for viewers that would show the drawing on
    // another colour.
    fprintf(ofp, "  <rect id=\"background\" x=\"0\" y=\"0\" width=\"1000\" height=\"1000\" "
                 "fill=\"white\" />\n");

    // The shift applies before the scale: the bottom left corner of the first triangle goes to
    // 0.45 * (600, 1050) = (270, 472.5) of the 1000 x 1000 view box. The third triangle ends on
    // the right at 0.45 * (600 + 550 + 1000) = 967.5, still inside.
    fprintf(ofp, "<g transform=\"scale(0.45)\"><g transform=\"translate(600,1050)\">\n");
    fprintf(ofp, "  <g id=\"fig1\">\n");
    fprintf(ofp, "\t<polygon points=\"0.0,-0.0 1000.0,-0.0 500,-866.0254038\" />\n");

    namedlabels named;
    cornerlabels withnames;
    const cornerlabels *lab = documentlabels(&named, &withnames, true);
    if (lab != nullptr) {
        // This is 30 units above the top corner at -866.0254038.
        svglabel(ofp, "500.0", "-896.0254038", "label_top_1", lab->top);
        svglabel(ofp, "-30.0", "60.0", "label_left_1", lab->left);
        svglabel(ofp, "1030.0", "60.0", "label_right_1", lab->right);
    }
}

// In triangle units (side 1): topology 1 at the top (0.5, 0.866), topology 2
// bottom right (1, 0), topology 3 bottom left (0, 0).
void plotlmpoint(FILE *epsofp, FILE *svgofp, double w1, double w2) {
    double x = w2 + w1 / 2.0;
    double y = w1 * SQRT3HALF;
    if (lmapeps_optn) fprintf(epsofp, "%.10f tl %.10f tl dot\n", x, y);
    if (lmapsvg_optn)
        fprintf(svgofp, "    <circle cx=\"%.10f\" cy=\"%.10f\" r=\"2\" />\n", 1000.0 * x,
                -866.0254038 * w1);
}

// Places the dot as plotlmpoint does. The colour parts are whole numbers on a scale from 0 to 1,
// as setrgbcolor takes them; for SVG they become 0% or 100%.
void plotlmpointcolor(FILE *epsofp, FILE *svgofp, double w1, double w2, int red, int green,
                      int blue) {
    double x = w2 + w1 / 2.0;
    double y = w1 * SQRT3HALF;
    if (lmapeps_optn) {
        // The current colour stays on the stack and is restored after the dot.
        fprintf(epsofp, "currentrgbcolor %d %d %d setrgbcolor\n", red, green, blue);
        fprintf(epsofp, "%.10f tl %.10f tl dot\n", x, y);
        fprintf(epsofp, "setrgbcolor\n");
    }
    if (lmapsvg_optn) {
        fprintf(svgofp, "    <circle cx=\"%.10f\" cy=\"%.10f\" r=\"2\" ", 1000.0 * x,
                -866.0254038 * w1);
        fprintf(svgofp, "fill=\"rgb(%d%%, %d%%, %d%%)\" />\n", 100 * red, 100 * green, 100 * blue);
    }
}

// To be called once after the last dot, with Numquartets holding the total that the percentages
// refer to.
void finisheps(FILE *ofp, ulimatrix countarr) {
    fprintf(ofp, "stroke\n");

    fprintf(ofp, "%% second triangle (the one with 3 basins)\n");
    // The second and third triangles are stored as procedures and drawn only when they are called
    // at the end, after the origin has been moved for each.
    fprintf(ofp, "/secondtriangle {\n");
    epsoutline(ofp);
    // The centre lies at a third of the height, 0.8660 / 3 = 0.2887. The three lines run from it
    // to the midpoints of the sides, so each region holds the points nearest to one corner, where
    // the weight of that topology is the largest.
    const char *centre = " 0.50 tl 0.2886751346 tl moveto\n";
    epsstroke(ofp, centre, " 0.50 tl 0.0000000000 tl lineto\n");
    epsstroke(ofp, centre, " 0.25 tl 0.4330127019 tl lineto\n");
    epsstroke(ofp, centre, " 0.75 tl 0.4330127019 tl lineto\n");
    // The region numbers follow the corners of the dots: 1 at the top, 3 at the bottom left, 2 at
    // the bottom right.
    epspercent(ofp, "0.44 tl 0.5 tl moveto % up\n", regionpercent(countarr, 1));
    epspercent(ofp, "0.25 tl 0.15 tl moveto % down left\n", regionpercent(countarr, 3));
    epspercent(ofp, "0.63 tl 0.15 tl moveto % down right\n", regionpercent(countarr, 2));
    fprintf(ofp, "} def\n");

    fprintf(ofp, "%% third triangle (the one with 7 basins)\n");
    fprintf(ofp, "/thirdtriangle {\n");
    epsoutline(ofp);
    fprintf(ofp, "newpath\n");
    // The corners of the inner triangle are the points with weights 2/3, 1/6 and 1/6. For the
    // bottom left one, w1 = w2 = 1/6 gives x = 1/6 + 1/12 = 0.25 and y = 0.8660 / 6 = 0.1443.
    fprintf(ofp, " 0.25 tl 0.1443375673 tl moveto\n");
    fprintf(ofp, " 0.75 tl 0.1443375673 tl lineto\n");
    fprintf(ofp, " 0.50 tl 0.5773502692 tl lineto\n");
    fprintf(ofp, "closepath\n");
    fprintf(ofp, "stroke\n");
    // Six short lines join the inner corners to the sides at right angles, meeting each side a
    // quarter of its length from either end. They split the rim into three corner areas and three
    // side areas, which with the inner triangle makes seven.
    epsstroke(ofp, " 0.125 tl 0.2165063509 tl moveto\n", " 0.250 tl 0.1443375673 tl lineto\n");
    epsstroke(ofp, " 0.375 tl 0.6495190528 tl moveto\n", " 0.500 tl 0.5773502692 tl lineto\n");
    epsstroke(ofp, " 0.625 tl 0.6495190528 tl moveto\n", " 0.500 tl 0.5773502692 tl lineto\n");
    epsstroke(ofp, " 0.875 tl 0.2165063509 tl moveto\n", " 0.750 tl 0.1443375673 tl lineto\n");
    epsstroke(ofp, " 0.750 tl 0.00 tl moveto\n", " 0.750 tl 0.1443375673 tl lineto\n");
    epsstroke(ofp, " 0.250 tl 0.00 tl moveto\n", " 0.250 tl 0.1443375673 tl lineto\n");
    // Areas 1 to 3 are the corners in the order of the topologies, 4 the right side, 5 the base, 6
    // the left side and 7 the centre.
    epspercent(ofp, "0.42 tl 0.66 tl moveto % up\n", areapercent(countarr, 1));
    epspercent(ofp, "0.07 tl 0.05 tl moveto % down left\n", areapercent(countarr, 3));
    epspercent(ofp, "0.77 tl 0.05 tl moveto % down right\n", areapercent(countarr, 2));
    epspercent(ofp, "0.43 tl 0.05 tl moveto % down side\n", areapercent(countarr, 5));
    epspercent(ofp, "0.43 tl 0.28 tl moveto % center\n", areapercent(countarr, 7));
    fprintf(ofp, "gsave\n");
    fprintf(ofp, "-60 rotate\n");
    // The position is in the turned axes: rotated by -60 degrees it lies at about (0.63, 0.45),
    // just inside the right side. The text then runs parallel to that side, and grestore brings
    // back the upright axes.
    epspercent(ofp, "-0.07 tl 0.77 tl moveto % right side\n", areapercent(countarr, 4));
    fprintf(ofp, "grestore\n");
    fprintf(ofp, "gsave\n");
    fprintf(ofp, "60 rotate\n");
    // Turned by 60 degrees, this position is about (0.28, 0.30), just inside the left side.
    epspercent(ofp, "0.4 tl -0.09 tl moveto % left side\n", areapercent(countarr, 6));
    fprintf(ofp, "grestore\n");
    fprintf(ofp, "} def\n");

    fprintf(ofp, "%% print the other two triangles\n");
    // Takes back the shift made for the first triangle, so that the second one starts at the
    // bottom left of the figure.
    fprintf(ofp, "-0.6 tl -1.2 tl 0.8660254038 mul translate\n");
    fprintf(ofp, "secondtriangle\n");
    // The third triangle starts 1.2 sides further right, which leaves a gap of 0.2 of a side
    // between the two.
    fprintf(ofp, "1.2 tl 0 translate\n");
    fprintf(ofp, "thirdtriangle\n");
    fprintf(ofp, "showpage\n");
    fprintf(ofp, "%%%%EOF\n");
}

void finishsvg(FILE *ofp, ulimatrix countarr) {
    // Closes fig1, which initsvg left open for the circles, so no dot may be written after this
    // point.
    fprintf(ofp, "  </g>\n");

    // The shift is relative to the first triangle: fig2 spans -550 to 450 and fig3 550 to 1550.
    // The pair is thus centred on 500, below the top corner, with a gap of 100.
    fprintf(ofp, "  <g id=\"fig2\" transform=\"translate(-550.0,1000)\">\n");
    svgoutline(ofp);
    // The same lines as in the EPS, times 1000 and with y negated: the centre at 0.2886751346
    // becomes -288.6751346. Geometry changed in one document has to be changed in the other.
    static const char *const lines2[3][5][2] = {
        {{"id", "line2-1"}, {"y2", "-0.0"}, {"x2", "500"}, {"y1", "-288.6751346"}, {"x1", "500"}},
        {{"id", "line2-2"},
         {"y2", "-433.0127019"},
         {"x2", "250"},
         {"y1", "-288.6751346"},
         {"x1", "500"}},
        {{"id", "line2-3"},
         {"y2", "-433.0127019"},
         {"x2", "750"},
         {"y1", "-288.6751346"},
         {"x1", "500"}},
    };
    for (const auto &l : lines2) svgline(ofp, l, 5);
    static const char *const up2[2][2] = {{"x", "440"}, {"y", "-500"}};
    static const char *const left2[2][2] = {{"x", "250"}, {"y", "-150"}};
    static const char *const right2[2][2] = {{"x", "630"}, {"y", "-150"}};
    svgpercent(ofp, up2, 2, "up_2", regionpercent(countarr, 1));
    svgpercent(ofp, left2, 2, "down_left_2", regionpercent(countarr, 3));
    svgpercent(ofp, right2, 2, "down_right_2", regionpercent(countarr, 2));
    fprintf(ofp, "  </g>\n");

    fprintf(ofp, "  <g id=\"fig3\" transform=\"translate(550,1000)\">\n");
    svgoutline(ofp);
    fprintf(ofp, "\t<polygon id=\"triangle3b\" points=\"250,-144.3375673 750,-144.3375673 "
                 "500,-577.3502692\" />\n");
    // Each row holds an id, the point on the side and the inner corner; the loop pairs these
    // values with the attribute names that svgline expects.
    static const char *const lines3[6][5] = {
        {"line3-1", "125", "-216.5063509", "250", "-144.3375673"},
        {"line3-2", "375", "-649.5190528", "500", "-577.3502692"},
        {"line3-3", "625", "-649.5190528", "500", "-577.3502692"},
        {"line3-4", "875", "-216.5063509", "750", "-144.3375673"},
        {"line3-5", "750", "-0.0", "750", "-144.3375673"},
        {"line3-6", "250", "-0.0", "250", "-144.3375673"},
    };
    for (const auto &l : lines3) {
        const char *const attrs[5][2] = {
            {"id", l[0]}, {"x1", l[1]}, {"y1", l[2]}, {"x2", l[3]}, {"y2", l[4]}};
        svgline(ofp, attrs, 5);
    }
    static const char *const up3[3][2] = {{"x", "500"}, {"y", "-660"}, {"text-anchor", "middle"}};
    static const char *const left3[2][2] = {{"y", "-50"}, {"x", "70"}};
    static const char *const right3[2][2] = {{"y", "-50"}, {"x", "770"}};
    static const char *const side3[3][2] = {{"x", "500"}, {"y", "-50"}, {"text-anchor", "middle"}};
    static const char *const centre3[3][2] = {
        {"x", "500"}, {"y", "-280"}, {"text-anchor", "middle"}};
    // The label turns about a point near it and not about the origin. Positive angles turn
    // clockwise on the screen, so 60 makes the text run down along the right side, and the left
    // label mirrors it with -60 and x = 1000 - 685 = 315.
    static const char *const rside3[4][2] = {{"x", "685.0"},
                                             {"y", "-390.8439"},
                                             {"text-anchor", "middle"},
                                             {"transform", "rotate(60,665.0,-380.8439)"}};
    static const char *const lside3[4][2] = {{"x", "315.0"},
                                             {"y", "-390.8439"},
                                             {"text-anchor", "middle"},
                                             {"transform", "rotate(-60,335.0,-380.8439)"}};
    // The area numbers match those in finisheps, so both documents show the same percentage at the
    // same place.
    svgpercent(ofp, up3, 3, "up_3", areapercent(countarr, 1));
    svgpercent(ofp, left3, 2, "down_left_3", areapercent(countarr, 3));
    svgpercent(ofp, right3, 2, "down_right_3", areapercent(countarr, 2));
    svgpercent(ofp, side3, 3, "down_side_3", areapercent(countarr, 5));
    svgpercent(ofp, centre3, 3, "center_3", areapercent(countarr, 7));
    svgpercent(ofp, rside3, 4, "right_side_3", areapercent(countarr, 4));
    svgpercent(ofp, lside3, 4, "left_side_3", areapercent(countarr, 6));
    fprintf(ofp, "  </g>\n");
    // Closes the groups for the shift and the scale, which initsvg opened around the three
    // figures.
    fprintf(ofp, "</g></g>\n");
    fprintf(ofp, "</svg>\n");
}
