// The quartet file and the all-quartet likelihood file.
#include "quartet/quartfile.h"

#include <cstdio>
#include <cstring>

#include "alignment/reader.h"
#include "quartet/quartstore.h"
#include "util/exit.h"
#include "util/fileio.h"
#include "util/run.h"

namespace {

// The check value that frames binary data: these eight bytes, read as a
// double in the machine's byte order.
const unsigned char CHECKBYTES[8] = {0xAF, 0xFE, 0xAF, 0xFE, 0xAB, 0xCC, 0xAB, 0xCC};

// Longest header or name line kept when reading (a name of the longest
// length the alignment reader accepts fits); longer lines are cut.
const int LINELENGTH = MAXNAMELENGTH + 256;

double checkdouble() {
    double v;
    memcpy(&v, CHECKBYTES, sizeof v);
    return v;
}

unsigned long codebytes(int nspec) {
    return ((unsigned long)numquarts(nspec) + 1) / 2;
}

// Reads one line without its end (a carriage return before the newline is
// dropped too) into buf, keeping at most size - 1 characters. False when the
// file ended before the line began.
bool readfileline(FILE *fp, char *buf, int size) {
    int n = 0, c;
    bool any = false;
    while ((c = getc(fp)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (n < size - 1) buf[n++] = (char)c;
    }
    if (n > 0 && buf[n - 1] == '\r') n--;
    buf[n] = '\0';
    return any;
}

// The first blank-delimited word of a line, in place.
char *firstword(char *line) {
    while (*line == ' ' || *line == '\t') line++;
    char *end = line;
    while (*end != '\0' && *end != ' ' && *end != '\t') end++;
    *end = '\0';
    return line;
}

// Closes the quartet file being read and ends the run (its message has been
// written).
[[noreturn]] void stopreading(FILE *fp) {
    closefile(fp);
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

// Reads the 8 bytes of a check value (missing bytes read as zero) and ends the
// run when they differ from it.
void readcheckvalue(FILE *fp) {
    unsigned char bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    size_t got = fread(bytes, 1, sizeof bytes, fp);
    (void)got;
    double read;
    memcpy(&read, bytes, sizeof read);
    if (read != checkdouble()) {
        fprintf(stdout,
                "\n\n\nUnable to proceed (starting check double in quartet file does not match: "
                "'%f' != '%f')\n\n",
                read, checkdouble());
        stopreading(fp);
    }
}

// The code of quartet q in the packed store.
unsigned char packedcode(const unsigned char *qinfo, unsigned long q) {
    unsigned char byte = qinfo[q / 2];
    return q % 2 == 0 ? (unsigned char)(byte & 0x0F) : (unsigned char)(byte >> 4);
}

// The missing codes: 0, and 8 and 15, which stand for missing too.
bool missingcode(unsigned char code) {
    return code == 0 || code == 8 || code == 15;
}

} // namespace

int quartlhkind(int binary, int withlengths) {
    if (binary) return withlengths ? 5 : 3;
    return withlengths ? 6 : 4;
}

void writecheckvalue(FILE *ofp) {
    fwrite(CHECKBYTES, 1, sizeof CHECKBYTES, ofp);
}

void writevrqfheader(int nspec, FILE *ofp, int flag) {
    static const char *const kinds[9] = {"", "BB", "BA", "LB", "LA", "EB", "EA", "LN", "EN"};
    if (flag < 0 || flag > 8) return;
    if (flag == 0) {
        fprintf(ofp, "VORRAN\n%s\n\n", VORRAN_VERSION);
        fprintf(ofp, "species: %d\n", nspec);
        fprintf(ofp, "quartets: %lu\n", (unsigned long)numquarts(nspec));
        fprintf(ofp, "bytes: %lu\n\n", codebytes(nspec));
    } else {
        fprintf(ofp, "##VRQF-%s (VORRAN %s)\n%d\n", kinds[flag], VORRAN_VERSION, nspec);
    }
    for (int i = 0; i < nspec; i++) {
        fputid(ofp, i);
        fputc('\n', ofp);
    }
    fputc('\n', ofp);
    if (flag == 0 || flag == 1 || flag == 3 || flag == 5) writecheckvalue(ofp);
}

void writequartlh(FILE *ofp, int a, int b, int c, int d, const quartresult_t *res, int binary,
                  int withlengths) {
    if (binary) {
        fwrite(res->lklhd, sizeof(double), 3, ofp);
        if (withlengths) fwrite(res->iblen, sizeof(double), 3, ofp);
    } else if (withlengths) {
        fprintf(ofp, "(%d,%d,%d,%d)\t%f\t%f\t%f\t%f\t%f\t%f\n", a, b, c, d, res->lklhd[0],
                res->lklhd[1], res->lklhd[2], res->iblen[0], res->iblen[1], res->iblen[2]);
    } else {
        fprintf(ofp, "(%d,%d,%d,%d)\t%f\t%f\t%f\n", a, b, c, d, res->lklhd[0], res->lklhd[1],
                res->lklhd[2]);
    }
}

void writeallquarts(int nspec, char *filename, const unsigned char *qinfo) {
    FILE *fp;
    fprintf(stdout, "Writing quartet file: %s\n", filename);
    openfiletowrite(&fp, filename, "all quartets", stdinput_fp);
    writevrqfheader(nspec, fp, 0);
    fwrite(qinfo, 1, codebytes(nspec), fp);
    writecheckvalue(fp);
    closefile(fp);
}

void readallquarts(int nspec, char *filename, unsigned char *qinfo) {
    FILE *fp;
    openfiletoread(&fp, filename, "all quartets", stdinput_fp);

    char line[LINELENGTH], version[LINELENGTH];
    int species = -1;
    unsigned long quartets = 0, bytes = 0;
    bool ok = readfileline(fp, line, LINELENGTH) && readfileline(fp, version, LINELENGTH) &&
              readfileline(fp, line, LINELENGTH) && readfileline(fp, line, LINELENGTH) &&
              sscanf(line, "species: %d", &species) == 1 && readfileline(fp, line, LINELENGTH) &&
              sscanf(line, "quartets: %lu", &quartets) == 1 && readfileline(fp, line, LINELENGTH) &&
              sscanf(line, "bytes: %lu", &bytes) == 1 && readfileline(fp, line, LINELENGTH);
    if (!ok || species != nspec || quartets != (unsigned long)numquarts(nspec) ||
        bytes != codebytes(nspec)) {
        fprintf(stdout, "ERROR: Parameters in quartet file %s do not match!!!\n", filename);
        stopreading(fp);
    }

    fprintf(stdout, "Reading quartet file: %s\n", filename);
    fprintf(stdout, "   generated by: VORRAN %s\n", version);
    fprintf(stdout, "   current:      VORRAN %s\n", VORRAN_VERSION);
    fprintf(stdout, "   %d species, %lu quartets, %lu bytes\n", species, quartets, bytes);

    for (int i = 0; i < nspec; i++) {
        readfileline(fp, line, LINELENGTH);
        const char *token = firstword(line);
        if (strcmp(token, seqname(i)) != 0) {
            fprintf(stdout,
                    "\n\n\nUnable to proceed (species in quartet file does not match: '%s' != "
                    "'%s')\n\n",
                    token, seqname(i));
            stopreading(fp);
        }
        fprintf(stdout, "   %3d. %s\n", i + 1, token);
    }
    fprintf(stdout, "\n");
    readfileline(fp, line, LINELENGTH); // the empty line after the names

    readcheckvalue(fp);
    fprintf(stdout, "start check double: OK\n");
    size_t got = fread(qinfo, 1, bytes, fp);
    (void)got; // a short file fails at the final check
    readcheckvalue(fp);
    fprintf(stdout, "final check double: OK\n");
    // Codes 9 to 14 stand for nothing: the file is damaged.
    for (unsigned long q = 0; q < quartets; q++) {
        unsigned char code = packedcode(qinfo, q);
        if (code >= 9 && code <= 14) {
            fprintf(stdout,
                    "\n\n\nUnable to proceed (invalid code %d of quartet %lu in quartet file "
                    "%s)\n\n\n",
                    code, q, filename);
            stopreading(fp);
        }
    }
    closefile(fp);
}

void refusemissingquartets(int nspec, const char *filename, const unsigned char *qinfo) {
    unsigned long quartets = (unsigned long)numquarts(nspec), missing = 0;
    for (unsigned long q = 0; q < quartets; q++)
        if (missingcode(packedcode(qinfo, q))) missing++;
    if (missing == 0) return;
    fprintf(stdout,
            "\n\n\nUnable to proceed (%lu of the quartets in quartet file %s are missing: "
            "a subset matrix (-rssm) must say which sequences belong together)\n\n\n",
            missing, filename);
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}
