// Checkpoints of the passes over quartets (the all-quartet pass of quartet
// puzzling and the pass of likelihood mapping), and the continuation of a
// pass from its checkpoint (-resume).
//
// While a pass runs, its committed prefix is written to PREFIX.ckp at most
// once per interval: the number of quartets done, the pass's own data (the
// codes of those quartets, or the mapping counters), the state of the random
// stream after them, and for every file the pass writes into its length and
// a hash of its contents so far. The file is written as PREFIX.ckp.tmp,
// flushed to the disk and renamed, so that a killed run always leaves either
// the previous or the new checkpoint. Fingerprints of the alignment (names
// and coded site patterns), of the model (frequencies, eigensystem, rates,
// invariable sites, distances), of the pass's settings and of the random
// stream at the start of the pass tie a checkpoint to its run; a checkpoint
// of another run, a damaged one, or files that no longer match are refused
// and end the run with exit code 1. The checkpoint is removed when the pass
// completes; the all-quartet pass, whose codes the puzzling steps go on
// from, instead ends with the checkpoint of all its quartets, which stays
// until the steps have ended.
//
// The puzzling steps keep checkpoints of their own in the same layout
// (PREFIX.stepckp, kind CKPSTEPS): the steps done instead of quartets, the
// step files instead of the pass's files, and as data the split counts and
// the list of distinct trees (puzzling/stepckp.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "random/rng.h"
#include "util/fileio.h"

extern int resume_optn;                     // -resume: continue the pass from its checkpoint
extern char outckpname[FILENAMELENGTH];     // PREFIX.ckp
extern char outstepckpname[FILENAMELENGTH]; // PREFIX.stepckp, of the puzzling steps

// Returns resume_optn and the file name to their initial values.
void resetcheckpointcontext();

// The passes that write checkpoints (the puzzling steps are counted as a
// pass over the steps).
enum { CKPQUARTETS = 1, CKPLMAP = 2, CKPSTEPS = 3 };

#define CKPMAXSTREAMS 3

// A file the pass writes while it runs: its stream, its name, and its length
// and the hash of its bytes as of the last checkpoint. On a resume, lines is
// the number of line ends in those bytes and lastbyte the last of them (-1
// for none), for the pass's check of its records.
typedef struct {
    FILE **fp;
    const char *name;
    char path[TEMPNAMELENGTH]; // where the run writes it until it succeeds
    uint64_t offset, hash;
    uint64_t lines;
    int lastbyte;
} ckpstream;

struct passcheckpoint_s;
// The pass's own check of what a checkpoint holds, run on a resume before
// anything of it is used: the quartets done, the pass's data and the random
// stream after them, and the pass's files as far as the checkpoint counts
// them (ck->streams, with their lengths and line counts). Returns null when
// all fits, else what does not (the end of "checkpoint NAME ...").
typedef const char *(*ckpcheck)(const struct passcheckpoint_s *ck, uint64_t done,
                                const unsigned char *payload, size_t length, const rngen *rng,
                                char *why, size_t whysize);

typedef struct passcheckpoint_s {
    int kind;
    const char *name; // the checkpoint file: outckpname, or outstepckpname for the steps
    int seed;         // the run's seed, kept for the message of a refused checkpoint
    uint64_t alignmenthash, modelhash, settingshash, randomhash;
    uint64_t total; // quartets of the pass
    int nstreams;
    ckpstream streams[CKPMAXSTREAMS];
    double interval;      // seconds between two checkpoints
    time_t last;          // when the last one was written (or the pass started)
    int failed;           // a checkpoint could not be written: no further tries
    ckpcheck check;       // the pass's check on a resume (null: none)
    int resumed;          // the pass was continued from its checkpoint
    uint64_t resumeddone; // ... after that many quartets (or steps)
} passcheckpoint;

// The contents of a checkpoint file (see checkpoint.cpp for the layout).
#define CKPFORMAT 1
typedef struct {
    uint32_t format; // CKPFORMAT
    uint32_t kind;
    int32_t seed;
    uint32_t nstreams;
    uint64_t alignmenthash, modelhash, settingshash, randomhash;
    uint64_t total, done;
    uint64_t offsets[CKPMAXSTREAMS], hashes[CKPMAXSTREAMS];
    rngen rng;
    uint64_t length;              // bytes of the pass's data
    const unsigned char *payload; // the data (when decoded: within the file's bytes)
} ckpimage;

// The bytes of the file holding img, the hash over them at the end; the
// caller frees them. *size is their number.
unsigned char *encodecheckpoint(const ckpimage *img, size_t *size);
// The fields of the file's bytes into img (payload points into data). False
// when the frame is damaged: the first line, the hash, a field missing, more
// than CKPMAXSTREAMS streams, another format, data that do not fill the
// rest. Nothing else is checked.
bool decodecheckpoint(const unsigned char *data, size_t size, ckpimage *img);

// FNV-1a, 64 bits, continued from h (start with CKPHASHSTART).
#define CKPHASHSTART 0xcbf29ce484222325ull
uint64_t ckphash(uint64_t h, const void *data, size_t n);
uint64_t ckphashint(uint64_t h, int64_t v);

// Seconds between checkpoints: 60, or the value of the environment variable
// VORRAN_CKP_SECONDS (a number >= 0; 0 writes one after every block), which
// lets the tests interrupt a short pass.
double checkpointinterval();

// Sets up the checkpoints of a pass of the given kind over total quartets
// (or steps): the fingerprints of the alignment, the model and the random
// stream now (its state as far as consumed), and settings, the caller's hash
// of everything else that changes the pass's results or files; check is the
// pass's check of a checkpoint's contents. No stream yet. The file is
// outckpname, for CKPSTEPS outstepckpname.
void startcheckpoint(passcheckpoint *ck, int kind, uint64_t total, uint64_t settings,
                     ckpcheck check);
// A file written by the pass, in a fixed order: *fp is its open stream (on a
// resume, resumecheckpoint opens it).
void addcheckpointstream(passcheckpoint *ck, FILE **fp, const char *name);

// Reads the checkpoint and checks it against ck; on any mismatch the run ends
// with a message. Every field is checked before it is used: the frame and
// its hash, the kind of pass, the fingerprints, the quartets done against
// the pass's size (all of them only for the all-quartet pass, whose
// checkpoint at its end the puzzling steps go on from), the length of the
// data against capacity, the random
// stream's state against what the generator can hold, every file against
// its length and hash, and then the pass's own check (ck->check). Returns
// the number of quartets done; their data (at most capacity bytes) go to
// payload and their number to *length, the random stream's state after them
// to *rng. Only then is every stream opened, cut to its length at the
// checkpoint and positioned at its end. With several ranks every rank calls it at the same point:
// rank 0 reads and checks the checkpoint and continues the files (a refusal
// ends every rank), every rank gets the quartets done, the data and the
// random stream's state, and on the other ranks the streams are opened on
// the null device.
uint64_t resumecheckpoint(passcheckpoint *ck, unsigned char *payload, size_t capacity,
                          size_t *length, rngen *rng);
// The same for data whose size only the checkpoint knows (the puzzling
// steps): they are returned in a buffer of the checkpoint layer, valid until
// releasecheckpointdata (or the next resume), their number in *length, the
// steps done in *done.
const unsigned char *resumecheckpointdata(passcheckpoint *ck, size_t *length, rngen *rng,
                                          uint64_t *done);
void releasecheckpointdata();
// Ends the run: "checkpoint NAME <why>", the checkpoint being resumed from
// (outckpname unless it is that of the steps) does not fit the run.
[[noreturn]] void refusecheckpoint(const char *why);

// 1 when the interval since the last checkpoint has passed.
int checkpointdue(const passcheckpoint *ck);
// Writes the checkpoint after done quartets: payload (length bytes), the
// random stream state rng, and the streams flushed and measured. A failure
// prints a warning once; the pass goes on without checkpoints. With several
// ranks only rank 0 writes (from its in-order commit); elsewhere a no-op.
void writecheckpoint(passcheckpoint *ck, uint64_t done, const unsigned char *payload, size_t length,
                     const rngen *rng);
// The pass has completed: its checkpoint is removed (by rank 0).
void finishcheckpoint(passcheckpoint *ck);
// Removes a checkpoint file that no pass of this run stands for (one left
// by an earlier run of the prefix), by rank 0.
void removecheckpointfile(const char *name);

// For -resume at the start of a run: the seed of the run that wrote the
// checkpoint name (of the pass, or of the puzzling steps when no pass runs);
// ends the run when there is no checkpoint, it is damaged or its seed is not
// a seed (0 to 2147483647).
// With several ranks rank 0 reads it and every rank gets its seed.
int checkpointseed(const char *name);
