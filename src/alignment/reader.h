// The alignment reader (PHYLIP, relaxed PHYLIP, FASTA) and the name store.
#pragma once

#include <cstdio>

#include "util/containers.h"
#include "util/fileio.h"

extern FILE *seqfp;                     // the alignment file
extern char infilename[FILENAMELENGTH]; // its name

// The longest sequence name the reader accepts, in characters.
const int MAXNAMELENGTH = 1000;

// The layouts an alignment can be read in; Inputformat is the one of the
// alignment of the run.
const int FORMAT_PHYLIP = 0;  // strict PHYLIP: 10-character name fields, interleaved
const int FORMAT_RELAXED = 1; // relaxed PHYLIP: name, blanks, characters; sequential
const int FORMAT_FASTA = 2;
const int FORMAT_INTERLEAVED = 3; // relaxed PHYLIP, interleaved: names in the first block only
const int FORMAT_NEXUS = 4;
extern int Inputformat;
// "PHYLIP", "relaxed PHYLIP", "relaxed interleaved PHYLIP", "FASTA" or "NEXUS".
const char *inputformatname(int format);

extern int Maxspc;      // number of sequences
extern int Maxseqc;     // characters per sequence as read
extern cmatrix Identif; // Maxspc x 10, names (or labels) padded with blanks, not terminated
extern cmatrix Namestr; // Maxspc x 11, the same without trailing blanks, terminated
// Maxspc x (Namelength + 1), every name in full, terminated. Identif and
// Namestr hold the first 10 characters of these names, or a label for a
// name that shares them with another (labelnames).
extern cmatrix Fullname;
extern int Namelength;   // the length of the longest name
extern cmatrix Seqchars; // Maxspc x Maxseqc, upper-cased characters
// 0 quartet methods available, 1 exactly 3 sequences, 2 more than 257 sequences.
extern int seqnumcheck;

// Returns the run-wide values of the alignment layer (reader, coding and
// patterns) to their initial values and frees the names, the characters, the
// codes, the compositions and the pattern tables.
void resetalignmentcontext();

// Reads the alignment. A file whose first visible character is ">" is read
// as FASTA, one whose first is "#" as NEXUS; any other as PHYLIP: strictly,
// and, where strict reading fails, leaves characters unread or skips some on
// longer lines, and the file can be read again from its start, as relaxed
// sequential, then as relaxed interleaved PHYLIP. When these fail as well,
// the strict reader's message ends the run, or its reading stands with the
// warnings about the characters it ignored. The names are then checked (see
// checknames) and labelled (see labelnames).
void readsequencefile(FILE *infp, int *maxspc, int *maxseqc, cmatrix *identif, cmatrix *namestr,
                      cmatrix *fullname, cmatrix *seqchars);
// Reads the header (the numbers of sequences and characters) and classifies
// the number of sequences; a header announcing more characters than the
// file holds bytes ends the run.
void getsizesites(FILE *infp, int *maxspc, int *maxseqc);
// getseqs (raw 0) or getseqsraw (raw 1) as a trial: the first error ends
// nothing, its message is kept (strictfailure), the characters read are
// freed and 0 is returned; 1 when the file was read.
int trygetseqs(FILE *infp, int maxspc, int maxseqc, cmatrix *seqchars, cmatrix identif, int raw);
// The message of the last failed trial, as the strict reader would have
// written it.
const char *strictfailure();
// Reads what follows the header as relaxed sequential PHYLIP: per sequence a
// name of up to MAXNAMELENGTH visible characters, blanks, and exactly maxseqc
// characters, which may continue over several lines; the last one ends its
// line, and only white space follows the last sequence. "." as in getseqs
// unless raw. Nothing is written and nothing ends the run: 0 when the file
// does not have this form (*seqchars and *names are then null), 1 when it
// has (*names: maxspc x (longest + 1), terminated). A name longer than
// MAXNAMELENGTH gives -1 - its sequence index.
int getseqsrelaxed(FILE *infp, int maxspc, int maxseqc, int raw, cmatrix *seqchars, cmatrix *names);
// Reads what follows the header as relaxed interleaved PHYLIP: a first
// block of one line per sequence, its name of up to MAXNAMELENGTH visible
// characters, blanks and its first characters; then blocks of one line per
// sequence in the same order without names (blank lines and indenting
// blanks are skipped). Every line of a block holds as many characters as
// the first sequence's; together they give exactly maxseqc, and only white
// space follows the last block. "." as in getseqs. Returns like
// getseqsrelaxed.
int getseqsinterleaved(FILE *infp, int maxspc, int maxseqc, cmatrix *seqchars, cmatrix *names);
// The data type that the alignment file gives (the DATATYPE of a NEXUS
// file): 0 nucleotides, 1 amino acids, 2 binary; -1 when it gives none. The
// data-type guess returns it where it is given.
extern int Inputdatatype;
// Reads a NEXUS file from its "#NEXUS" on: the MATRIX of its DATA or
// CHARACTERS block (see nexus.cpp); errors end the run with a message.
// *names: maxspc x (longest + 1), terminated.
void readnexus(FILE *infp, int *maxspc, int *maxseqc, cmatrix *seqchars, cmatrix *names);
// Reads a FASTA file from its ">" on: errors end the run with a message.
// *names: maxspc x (longest + 1), terminated.
void readfasta(FILE *infp, int *maxspc, int *maxseqc, cmatrix *seqchars, cmatrix *names);
// The checks of the names of any layout: none longer than MAXNAMELENGTH, no
// two equal (with duplicates 1), no character that a tree file cannot hold
// (blanks, parentheses, commas, colons, semicolons, brackets). The first
// check that fails ends the run with a message that lists the names.
void checknames(int num, cmatrix names, int duplicates);
// Gives each name longer than 10 characters that shares its first 10 with
// another name a label of its own in its 10-character field (identif): its
// first characters, "~" and a number, unlike every other field ("Lungfish~1",
// "Lungfish~2"). Every other field stays as it is.
void labelnames(int num, cmatrix names, cmatrix identif);
// 1 when the 10-character field of name t holds a label instead of the
// start of the name; anynamelabelled: when any does.
int namelabelled(int t);
int anynamelabelled();
// 1 when another name begins with the same 10 characters as name t.
int namesharesfield(int t);
// The message of the classification of the number of sequences (seqnumcheck)
// and its consequences for the analysis.
void classifysequences(int maxspc);
void initid(int t, cmatrix *identif, cmatrix *namestr);
void getseqs(FILE *infp, int maxspc, int maxseqc, cmatrix *seqchars, cmatrix identif);
// The same layout as getseqs, but every character is kept exactly as read (no
// upper-casing, "." copies nothing): for files whose characters are not
// sequence states, such as the subset matrix.
void getseqsraw(FILE *infp, int maxspc, int maxseqc, cmatrix *seqchars, cmatrix identif);
// The reading steps return 0 only in a trial (trygetseqs), after an error.
int readid(FILE *infp, int t, cmatrix identif);
void identif2namestr(int num, cmatrix identif, cmatrix namestr);
int skipcntrl(FILE *infp, int notu, int nsite);
int skiprestofline(FILE *infp, int notu, int nsite);
// EOF after an error in a trial.
int readnextcharacter(FILE *infp, int notu, int nsite);

// The 10-character name field of name t (the report's columns): the label
// where the field holds one (see labelnames).
void fputid10(FILE *ofp, int t);
// The 10-character field of name t for a column of a file other than the
// report: the full name where the field holds a label.
void fputidfield(FILE *ofp, int t);
// Name t in full (Fullname; the 10-character field up to its first blank
// where no full names are stored); returns the number of characters written.
int fputid(FILE *ofp, int t);
// Name t as the first column of a PHYLIP-layout matrix for other programs:
// the 10-character field while every name fits it, otherwise the full name
// padded with blanks to the longest name and one blank more.
void fputidphylip(FILE *ofp, int t);
// Name t in full as a string (see fputid: Namestr where no full names are stored).
const char *seqname(int t);
