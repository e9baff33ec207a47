// The EPS and SVG diagrams: corner labels by cluster mode, the percentages of
// the summary triangles, and that the documents are real ones: Ghostscript
// accepts every EPS, every SVG is well-formed XML and rasterises, and the
// rendered dots have the colours they were given.
#include <cmath>
#include <cstring>
#include <vector>

#include "lmaptest.h"
#include "support/runprog.h"

using namespace lmaptest;

namespace {

// Checks what the diagram writers put out, first as text and then as rendered pictures. The
// writers take cluster mode, quartet number, start time and cluster names from globals, so the
// fixture sets these before a test and puts the cluster settings back after it. Text tests capture
// the output of one writer and search it for exact pieces. Rendering tests write whole documents
// through writeboth and hand them to external tools, and the colour tests read the resulting PPM
// back and look up the pixel where each dot must lie.
struct dot {
    double w1, w2;
    int rgb; // -1 plain, else red * 4 + green * 2 + blue
};

class Diagrams : public ::testing::Test {
  protected:
    testsupport::TempDir dir;
    void SetUp() override {
        // Five sequences give qcountarray six rows, so the totals row that the tests fill has
        // index 5. A different number here means changing that index as well.
        setsequences(5);
        lmapeps_optn = lmapsvg_optn = 1;
        numclust = 1;
        Numquartets = 5;
        Starttime = 0;
    }
    // The cluster settings are globals and outlive the fixture object. Resetting them here also
    // covers a test that a fatal assertion ended halfway, so that no later test sees its names.
    void TearDown() override {
        numclust = 1;
        clusterfilenames = 0;
        lmclusterfile = clusterfiledata();
    }

    // Draws the dots strictly in the given order into both documents. The colour tests rely on
    // this, because they place plain dots directly after coloured ones. The code is taken apart
    // bit by bit: 6 gives red 1, green 1 and blue 0.
    void plot(FILE *eps, FILE *svg, const std::vector<dot> &dots) {
        for (const dot &d : dots) {
            if (d.rgb < 0)
                plotlmpoint(eps, svg, d.w1, d.w2);
            else
                plotlmpointcolor(eps, svg, d.w1, d.w2, (d.rgb >> 2) & 1, (d.rgb >> 1) & 1,
                                 d.rgb & 1);
        }
    }
    // Writes both documents with the given dots into the scratch directory.
    void writeboth(const std::string &name, const std::vector<dot> &dots) {
        FILE *eps = fopen(dir.file(name + ".eps").c_str(), "w");
        FILE *svg = fopen(dir.file(name + ".svg").c_str(), "w");
        // The order head, dots, tail is what makes a whole document, and the files must be closed
        // before an external program or readfile looks at them.
        initeps(eps);
        initsvg(svg);
        plot(eps, svg, dots);
        // The tail prints percentages of Numquartets, which SetUp has made 5.
        finisheps(eps, qcountarray);
        finishsvg(svg, qcountarray);
        fclose(eps);
        fclose(svg);
    }
    std::string eps(const std::string &name) {
        return testsupport::readfile(dir.file(name + ".eps"));
    }
    std::string svg(const std::string &name) {
        return testsupport::readfile(dir.file(name + ".svg"));
    }
};

// Dots of every kind: corners, edges, centre, plain and in all colours.
std::vector<dot> somedots() {
    // The first weight pulls towards the top, the second to the right, and what is left of 1 to
    // the left corner. So (1, 0) is the top, (0.5, 0) the middle of the left edge, and (0.6225,
    // 0.3775) lies on the right edge because its weights add up to 1. The codes 1 to 7 each occur
    // once.
    return {{1, 0, -1},    {0, 1, -1},    {0, 0, -1},     {1.0 / 3, 1.0 / 3, -1},
            {0.5, 0.5, 1}, {0.5, 0, 2},   {0, 0.5, 3},    {0.7, 0.2, 4},
            {0.2, 0.7, 5}, {0.1, 0.1, 6}, {0.25, 0.6, 7}, {0.6225, 0.3775, -1}};
}

// Moves on by one character after a hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
int count(const std::string &hay, const std::string &needle) {
    int n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) n++;
    return n;
}

TEST_F(Diagrams, CornerLabelsOnlyWithClusters) {
    struct labelcase {
        int nclust;
        // Null stands for a mode without labels. With two or three clusters left and right read
        // the same, because swapping the two members of one cluster turns one grouping into the
        // other.
        const char *top, *left, *right;
    } cases[] = {
        {1, nullptr, nullptr, nullptr},
        {2, "(a,a)-(b,b)", "(a,b)-(a,b)", "(a,b)-(a,b)"},
        {3, "(a,b)-(c,c)", "(a,c)-(b,c)", "(a,c)-(b,c)"},
        {4, "(a,b)-(c,d)", "(a,d)-(b,c)", "(a,c)-(b,d)"},
    };
    for (const labelcase &c : cases) {
        SCOPED_TRACE(c.nclust);
        numclust = c.nclust;
        std::string e = capturewriter(initeps), s = capturewriter(initsvg);
        // Without clusters the head must hold no label at all. The continue is needed as well,
        // since the null pointers must not reach the string building below.
        if (c.top == nullptr) {
            EXPECT_EQ(e.find("CHANGE HERE"), std::string::npos);
            EXPECT_EQ(s.find("CHANGE HERE"), std::string::npos);
            EXPECT_EQ(s.find("<text"), std::string::npos);
            continue;
        }
        // Searching for the three labels as one piece of text checks the position of each, and
        // that they follow one another as top, left, right with nothing between.
        EXPECT_NE(e.find(std::string("0.5 tl 0.9 tl moveto\n(") + c.top +
                         ") centershow % CHANGE HERE IF NECESSARY\n-0.045 tl -0.08 tl moveto\n(" +
                         c.left +
                         ") centershow % CHANGE HERE IF NECESSARY\n1.045 tl -0.08 tl moveto\n(" +
                         c.right + ") centershow % CHANGE HERE IF NECESSARY\n"),
                  std::string::npos)
            << e;
        // The y axis of SVG points down and the triangle has sides of 1000 units, so its top
        // corner is at y = -866.0254038. The top label sits 30 units above that, at -896.0254038,
        // and the lower ones 30 units outside the corners and 60 below the base line.
        struct svglabel {
            const char *id, *x, *y, *text;
        } labels[] = {{"label_top_1", "500.0", "-896.0254038", c.top},
                      {"label_left_1", "-30.0", "60.0", c.left},
                      {"label_right_1", "1030.0", "60.0", c.right}};
        for (const svglabel &l : labels) {
            std::string element = std::string("\t<text\n\t   x=\"") + l.x + "\"\n\t   y=\"" + l.y +
                                  "\"\n\t   text-anchor=\"middle\"\n\t   id=\"" + l.id + "\">" +
                                  l.text + "</text> <!-- CHANGE HERE IF NECESSARY -->\n";
            EXPECT_EQ(count(s, element), 1) << l.id << "\n" << s;
        }
        // Each label has its y once.
        EXPECT_EQ(count(s.substr(s.find("<g id=\"fig1\">")), "y=\""), 3);
    }
}

// With the clusters of a cluster file the corners show the cluster names in
// place of the letters, as each document writes a text; once the clusters
// are others (the menu's dialogue) the letters again.
TEST_F(Diagrams, CornerLabelsNameTheClustersOfTheClusterFile) {
    // The names hold characters with a meaning in one format only: an unpaired parenthesis for
    // PostScript strings, and the ampersand and angle brackets for XML.
    const char *names[4] = {"Lung(fish", "A&B", "Frogs", "Sharks<1>"};
    numclust = lmclusterfile.n = 4;
    for (int k = 0; k < 4; k++) snprintf(lmclusterfile.names[k], 101, "%s", names[k]);
    clusterfilenames = 1;
    std::string e = capturewriter(initeps), s = capturewriter(initsvg);
    // PostScript accepts balanced parentheses inside a string, so those of the label itself stay
    // as they are. Only the unpaired one in the name carries a backslash, and the ampersand is
    // left alone.
    EXPECT_NE(e.find("0.5 tl 0.9 tl moveto\n((Lung\\(fish,A&B)-(Frogs,Sharks<1>)) centershow"),
              std::string::npos)
        << e;
    EXPECT_NE(e.find("\n((Lung\\(fish,Sharks<1>)-(A&B,Frogs)) centershow"), std::string::npos);
    EXPECT_NE(e.find("\n((Lung\\(fish,Frogs)-(A&B,Sharks<1>)) centershow"), std::string::npos);
    // Here it is the other way round: the parenthesis is plain text, while the ampersand and the
    // angle brackets become entities.
    EXPECT_NE(s.find("id=\"label_top_1\">(Lung(fish,A&amp;B)-(Frogs,Sharks&lt;1&gt;)</text>"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("id=\"label_left_1\">(Lung(fish,Sharks&lt;1&gt;)-(A&amp;B,Frogs)</text>"),
              std::string::npos);
    EXPECT_NE(s.find("id=\"label_right_1\">(Lung(fish,Frogs)-(A&amp;B,Sharks&lt;1&gt;)</text>"),
              std::string::npos);
    // Two clusters: the names twice in a label.
    numclust = lmclusterfile.n = 2;
    s = capturewriter(initsvg);
    EXPECT_NE(s.find(">(Lung(fish,Lung(fish)-(A&amp;B,A&amp;B)</text>"), std::string::npos) << s;
    // The names are still loaded at this point, so the return of the letters shows that the flag
    // alone decides between the two.
    clusterfilenames = 0;
    s = capturewriter(initsvg);
    EXPECT_NE(s.find(">(a,a)-(b,b)</text>"), std::string::npos) << s;
    lmclusterfile = clusterfiledata();
}

// The SVG document has a white background under everything it draws.
TEST_F(Diagrams, TheSvgHasAWhiteBackground) {
    std::string s = capturewriter(initsvg);
    size_t rect = s.find("  <rect id=\"background\" x=\"0\" y=\"0\" width=\"1000\" "
                         "height=\"1000\" fill=\"white\" />\n");
    ASSERT_NE(rect, std::string::npos) << s;
    // SVG paints in document order, so standing before the first group puts the rectangle
    // underneath the drawing.
    EXPECT_LT(rect, s.find("<g "));
}

TEST_F(Diagrams, EpsHeadNamesTheProgramAndTheStartTime) {
    // One year of 365 days after the epoch. ctime gives local time, so the expected date comes
    // from ctime too and the test holds in every time zone.
    Starttime = 86400 * 365;
    std::string e = capturewriter(initeps);
    std::string date = ctime(&Starttime);
    // rfind with position 0 can only match at the very start, which makes this a test for a
    // prefix.
    EXPECT_EQ(e.rfind("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 60 210 550 650\n%%Pages: 1\n", 0),
              0u);
    EXPECT_NE(e.find(std::string("%%Creator: vorran (version ") + VORRAN_VERSION + ")\n"),
              std::string::npos);
    // The text from ctime ends in a newline of its own, which is why the next header line follows
    // the date directly. The length of 25 checked below includes that newline.
    EXPECT_NE(e.find("%%CreationDate: " + date + "%%DocumentFonts: Helvetica\n"),
              std::string::npos);
    EXPECT_EQ(date.size(), 25u);
}

// The percentages shown: regions a1, a2, a3 in the second triangle, areas
// 1..7 in the third, each count x 100 / Numquartets from the totals row.
TEST_F(Diagrams, SummaryTrianglesShowTheTotalsRowAsPercentages) {
    // Seven is the sum of the areas (2+1+0+1+1+1+1) and also of the regions (3+2+2), so both sets
    // are shares of the same whole.
    Numquartets = 7;
    const uli areas[7] = {2, 1, 0, 1, 1, 1, 1}; // areas 1..7
    const uli regions[3] = {3, 2, 2};           // a1, a2, a3
    // Columns 0 to 6 of the totals row hold areas 1 to 7, and columns 7 to 9 hold the regions a1
    // to a3.
    for (int k = 0; k < 7; k++) qcountarray[5][k] = areas[k];
    for (int k = 0; k < 3; k++) qcountarray[5][7 + k] = regions[k];
    // a sequence row must not matter
    qcountarray[0][0] = 99;
    // Builds the expected text apart from the writers. The 7 must equal Numquartets above: a count
    // of 3 gives "42.9%", 2 gives "28.6%" and 1 gives "14.3%".
    auto pct = [](uli n) {
        char b[32];
        snprintf(b, sizeof b, "%.1f%%", n * 100.0 / 7);
        return std::string(b);
    };
    std::string e = capturewriter([](FILE *f) { finisheps(f, qcountarray); });
    struct epspos {
        const char *moveto;
        std::string value;
    } epscases[] = {
        {"0.44 tl 0.5 tl moveto % up\n", pct(regions[0])},
        {"0.25 tl 0.15 tl moveto % down left\n", pct(regions[2])},
        {"0.63 tl 0.15 tl moveto % down right\n", pct(regions[1])},
        {"0.42 tl 0.66 tl moveto % up\n", pct(areas[0])},
        {"0.07 tl 0.05 tl moveto % down left\n", pct(areas[2])},
        {"0.77 tl 0.05 tl moveto % down right\n", pct(areas[1])},
        {"0.43 tl 0.05 tl moveto % down side\n", pct(areas[4])},
        {"0.43 tl 0.28 tl moveto % center\n", pct(areas[6])},
        {"-0.07 tl 0.77 tl moveto % right side\n", pct(areas[3])},
        {"0.4 tl -0.09 tl moveto % left side\n", pct(areas[5])},
    };
    // Each search starts at the previous hit, so the entries must appear in the order of the
    // table. After a miss the start stays where it was, and one wrong entry does not make the
    // later ones fail too.
    size_t from = 0;
    for (const epspos &c : epscases) {
        std::string text = std::string(c.moveto) + "(" + c.value + ") show\n";
        size_t at = e.find(text, from);
        EXPECT_NE(at, std::string::npos) << text;
        if (at != std::string::npos) from = at;
    }
    std::string s = capturewriter([](FILE *f) { finishsvg(f, qcountarray); });
    // The ids end in the number of the triangle, _2 for the regions and _3 for the areas. Each id
    // is searched from the start, so the order in the document is free here.
    struct svgid {
        const char *id;
        std::string value;
    } svgcases[] = {
        {"up_2", pct(regions[0])},         {"down_left_2", pct(regions[2])},
        {"down_right_2", pct(regions[1])}, {"up_3", pct(areas[0])},
        {"down_left_3", pct(areas[2])},    {"down_right_3", pct(areas[1])},
        {"down_side_3", pct(areas[4])},    {"center_3", pct(areas[6])},
        {"right_side_3", pct(areas[3])},   {"left_side_3", pct(areas[5])},
    };
    for (const svgid &c : svgcases)
        EXPECT_NE(s.find(std::string("id=\"") + c.id + "\">" + c.value + "</text>\n"),
                  std::string::npos)
            << c.id;
    // regions and areas each add up to 100 within the printed precision
    double rsum = 0, asum = 0;
    for (uli r : regions) rsum += atof(pct(r).c_str());
    for (uli a : areas) asum += atof(pct(a).c_str());
    // Rounding to one decimal can shift each number by up to 0.05, so three regions may be off by
    // 0.15 and seven areas by 0.35. Here the regions print as 42.9 + 28.6 + 28.6 = 100.1.
    EXPECT_NEAR(rsum, 100.0, 0.15);
    EXPECT_NEAR(asum, 100.0, 0.35);
}

// The clusters of a cluster file whose names need escaping in both documents.
void namedclusters(bool on) {
    const char *names[4] = {"Lung(fish", "A&B", "Frogs)\\", "Sharks<1>"};
    // Clears first in both cases, so a call with false leaves no names from an earlier round. The
    // caller still has to set numclust and clusterfilenames to match.
    lmclusterfile = clusterfiledata();
    if (!on) return;
    lmclusterfile.n = 4;
    for (int k = 0; k < 4; k++) snprintf(lmclusterfile.names[k], 101, "%s", names[k]);
}

TEST_F(Diagrams, GhostscriptAcceptsEveryEps) {
    REQUIRE_TOOL("gs", "ghostscript");
    // 5: four clusters with the names of a cluster file.
    for (int nclust = 1; nclust <= 5; nclust++) {
        SCOPED_TRACE(nclust);
        numclust = nclust == 5 ? 4 : nclust;
        namedclusters(nclust == 5);
        clusterfilenames = nclust == 5;
        // These counts do not add up to Numquartets, which is harmless here because only the
        // syntax of the document is tested.
        for (int k = 0; k < 10; k++) qcountarray[5][k] = k;
        std::string name = "c" + std::to_string(nclust);
        writeboth(name, somedots());
        std::string out;
        // The batch options keep Ghostscript from waiting for input, and the nullpage device runs
        // the whole document without writing a page.
        int rc = runcmd("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=nullpage '" +
                            dir.file(name + ".eps") + "'",
                        &out);
        EXPECT_EQ(rc, 0) << out;
        EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    }
}

TEST_F(Diagrams, EverySvgIsWellFormedAndRasterises) {
    REQUIRE_TOOL("xmllint", "libxml2-utils");
    REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
    for (int nclust = 1; nclust <= 5; nclust++) {
        SCOPED_TRACE(nclust);
        numclust = nclust == 5 ? 4 : nclust;
        namedclusters(nclust == 5);
        clusterfilenames = nclust == 5;
        std::string name = "c" + std::to_string(nclust);
        writeboth(name, somedots());
        std::string out;
        EXPECT_EQ(runcmd("xmllint --noout '" + dir.file(name + ".svg") + "'", &out), 0) << out;
        // xmllint prints nothing for a well-formed document, and runcmd also collects the error
        // stream, so a mere warning fails here.
        EXPECT_EQ(out, "");
        std::string png = dir.file(name + ".png");
        EXPECT_EQ(
            runcmd("rsvg-convert -f png -o '" + png + "' '" + dir.file(name + ".svg") + "'", &out),
            0)
            << out;
        // The first eight bytes of any PNG file are this fixed signature, so an empty or foreign
        // file is noticed even if the tool reported success.
        EXPECT_EQ(testsupport::readfile(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
    }
}

// A rendered page as RGB pixels (binary PPM as Ghostscript writes it).
struct image {
    int w = 0, h = 0;
    std::string rgb;
    // Reads the header by collecting three numbers, width, height and the largest value, and skips
    // white space and comment lines between them. Returns false if the magic is not P6, a number
    // is missing or there are too few pixel bytes.
    bool load(const std::string &path) {
        std::string s = testsupport::readfile(path);
        size_t p = 0;
        std::vector<long> fields;
        if (s.compare(0, 2, "P6") != 0) return false;
        p = 2;
        while (fields.size() < 3 && p < s.size()) {
            if (s[p] == '#') {
                while (p < s.size() && s[p] != '\n') p++;
            } else if (isdigit((unsigned char)s[p])) {
                fields.push_back(strtol(s.c_str() + p, nullptr, 10));
                while (p < s.size() && isdigit((unsigned char)s[p])) p++;
            } else {
                p++;
            }
        }
        if (fields.size() < 3) return false;
        w = (int)fields[0];
        h = (int)fields[1];
        // Exactly one white-space byte separates the last number from the pixels. Skipping more
        // would be wrong, since a pixel byte may itself look like white space.
        rgb = s.substr(p + 1);
        return (long)rgb.size() >= (long)w * h * 3;
    }
    // Rows run from top to bottom with three bytes per pixel, so in an image 10 wide the pixel (2,
    // 1) starts at byte 36. The caller must keep x and y inside the image. The casts matter where
    // char is signed, as 0xff would otherwise turn into -1 and spill into the other colours.
    int at(int x, int y) const { // 0xRRGGBB
        size_t i = ((size_t)y * w + x) * 3;
        return ((unsigned char)rgb[i] << 16) | ((unsigned char)rgb[i + 1] << 8) |
               (unsigned char)rgb[i + 2];
    }
};

// Dots inside the triangle, away from its outline: a red one, a plain one
// after it (must be black again), a green one and again a plain one.
const std::vector<dot> colourdots = {
    {0.2, 0.6, 4}, {0.2, 0.2, -1}, {0.6, 0.2, 2}, {0.4, 0.4, -1}, {0.25, 0.25, 1}};
// Runs parallel to colourdots, entry by entry, so a dot added there needs its colour here.
const int expectedcolour[] = {0xff0000, 0x000000, 0x00ff00, 0x000000, 0x0000ff};

TEST_F(Diagrams, RenderedEpsDotsHaveTheirColoursAndPlainDotsStayBlack) {
    REQUIRE_TOOL("gs", "ghostscript");
    writeboth("colours", colourdots);
    const int dpi = 300;
    std::string ppm = dir.file("eps.ppm"), out;
    ASSERT_EQ(runcmd("gs -q -dBATCH -dNOPAUSE -dSAFER -dEPSCrop -sDEVICE=ppmraw -r300 "
                     "-sOutputFile='" +
                         ppm + "' '" + dir.file("colours.eps") + "'",
                     &out),
              0)
        << out;
    image img;
    ASSERT_TRUE(img.load(ppm));
    // Page origin at the bounding box corner (60, 210); the first triangle
    // starts at 0.9 inch + 0.6 side lengths, 3 inch + 1.2 x 0.866 side lengths.
    const double side = 216, ox = 64.8 + 0.6 * side, oy = 216 + 1.2 * side * 0.8660254038;
    for (size_t i = 0; i < colourdots.size(); i++) {
        const dot &d = colourdots[i];
        // PostScript measures y upwards and the image counts rows downwards, hence the distance
        // from the upper box edge at 650. Dot 0 (0.2, 0.6) lies at about x = 345.6 and y = 477.9
        // points, which is pixel (1190, 717).
        double xpt = ox + side * (d.w2 + d.w1 / 2), ypt = oy + side * d.w1 * 0.8660254038;
        int px = (int)std::lround((xpt - 60) * dpi / 72.0);
        int py = (int)std::lround((650 - ypt) * dpi / 72.0);
        EXPECT_EQ(img.at(px, py), expectedcolour[i]) << "dot " << i;
        // Twelve pixels are 2.88 points at this resolution. White there shows that the dot is
        // small and that the colour did not come from a filled area.
        EXPECT_EQ(img.at(px + 12, py), 0xffffff) << "beside dot " << i;
    }
}

TEST_F(Diagrams, RenderedSvgDotsHaveTheirColoursAndPlainDotsStayBlack) {
    REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
    REQUIRE_TOOL("gs", "ghostscript");
    writeboth("colours", colourdots);
    std::string pdf = dir.file("svg.pdf"), ppm = dir.file("svg.ppm"), out;
    ASSERT_EQ(
        runcmd("rsvg-convert -f pdf -o '" + pdf + "' '" + dir.file("colours.svg") + "'", &out), 0)
        << out;
    ASSERT_EQ(runcmd("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=ppmraw -r300 -sOutputFile='" + ppm +
                         "' '" + pdf + "'",
                     &out),
              0)
        << out;
    image img;
    ASSERT_TRUE(img.load(ppm));
    // 800 px wide document showing a 1000-unit view box; the dots sit in a
    // group scaled by 0.45 and moved by (600, 1050).
    double perunit = (double)img.w / 1000.0;
    for (size_t i = 0; i < colourdots.size(); i++) {
        const dot &d = colourdots[i];
        // The height is negative because y points down in SVG. Dot 0 gets cx = 700, so it lies at
        // 0.45 * (600 + 700) = 585 units, or 58.5 per cent of the image width.
        double cx = 1000 * (d.w2 + d.w1 / 2), cy = -866.0254038 * d.w1;
        int px = (int)std::lround(0.45 * (600 + cx) * perunit);
        int py = (int)std::lround(0.45 * (1050 + cy) * perunit);
        EXPECT_EQ(img.at(px, py), expectedcolour[i]) << "dot " << i;
        EXPECT_EQ(img.at(px + 12, py), 0xffffff) << "beside dot " << i;
    }
}

} // namespace
