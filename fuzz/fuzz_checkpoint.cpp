// The resume of a pass from a checkpoint (-resume), with the alignment
// nt_dna7: the all-quartet pass of quartet puzzling followed by 20 puzzling
// steps and their consensus, the pass of likelihood mapping, or the 20
// puzzling steps (on the quartets of a quartet file) from a checkpoint of
// the steps, followed by their consensus.
//
// Structure-aware: an input is a checkpoint together with the files of the
// pass it names,
//
//   byte 0: bit 4 the puzzling steps (bit 5 each step on its own stream);
//           else bit 0 the pass (0 quartet puzzling, 1 likelihood mapping);
//           quartet puzzling: bit 1 binary likelihood file, bit 2 with inner
//           branch lengths; likelihood mapping: bits 1-2 the colour mode,
//           bit 3 a sample of 20 quartets instead of all 35;
//   then four blocks, each a 4-byte length and its bytes: the checkpoint,
//   and the files of the pass (the unresolved list and the quartet
//   likelihoods; the EPS and the SVG diagram; the chronological list of
//   the steps, the trees of all steps and the split occurrences).
//
// The custom mutator changes the fields of the checkpoint (the counts, the
// kind, the random stream's state, the codes, counters, split counts or
// trees, the stream lengths) or the files, and then recomputes the hashes
// (of the files, as far as the checkpoint counts them, and of the
// checkpoint), so that the checks behind the hash are reached. An input it
// cannot read is replaced by one of the valid checkpoints that
// LLVMFuzzerInitialize builds with the program's own functions: of the
// passes after 2 to 35 quartets, of the steps after 0 to 19 steps.
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxsize);

namespace {

const int NFILES = 3;

struct unit {
    uint8_t flags = 0;
    std::string ckp, file[NFILES];
};

void put32(std::string *out, uint32_t v) {
    out->append((const char *)&v, 4);
}

std::string serialize(const unit &u) {
    std::string out(1, (char)u.flags);
    for (const std::string *s : {&u.ckp, &u.file[0], &u.file[1], &u.file[2]}) {
        put32(&out, (uint32_t)s->size());
        out += *s;
    }
    return out;
}

bool parse(const uint8_t *data, size_t size, unit *u) {
    if (size < 1) return false;
    u->flags = data[0];
    size_t at = 1;
    for (std::string *s : {&u->ckp, &u->file[0], &u->file[1], &u->file[2]}) {
        uint32_t n;
        if (size - at < 4) return false;
        memcpy(&n, data + at, 4);
        at += 4;
        if (size - at < n) return false;
        s->assign((const char *)data + at, n);
        at += n;
    }
    return at == size;
}

void writewholefile(const std::string &name, const std::string &text) {
    FILE *fp = fopen(name.c_str(), "wb");
    if (fp == nullptr) abort();
    if (!text.empty() && fwrite(text.data(), 1, text.size(), fp) != text.size()) abort();
    fclose(fp);
}

// Scratch names of this process for the checkpoints, the quartet file and
// the files of the passes.
const char *scratch(const char *kind) {
    static std::string names[10];
    static const char *const kinds[10] = {"ckp",     "qlist",    "lh",    "eps",   "svg",
                                          "stepckp", "allquart", "pstep", "ptall", "splitoccur"};
    for (int i = 0; i < 10; i++)
        if (strcmp(kinds[i], kind) == 0) {
            if (names[i].empty()) {
                const char *dir = getenv("TMPDIR");
                names[i] = std::string(dir != nullptr ? dir : "/tmp") + "/vorran-fuzz-ckp-" +
                           std::to_string((int)getpid()) + "." + kind;
            }
            return names[i].c_str();
        }
    abort();
}

bool steps(uint8_t flags) {
    return (flags & 0x10) != 0;
}

bool mapping(uint8_t flags) {
    return !steps(flags) && (flags & 1) != 0;
}

// The quartet file of nt_dna7 that the steps read (built once).
std::string quartetfile;

// The run as the driver leaves it before the pass, for the pass and the
// settings of the flags.
void setuprun(uint8_t flags) {
    fuzzharness::loadfixture("nt_dna7.phy");
    snprintf(outckpname, FILENAMELENGTH, "%s", scratch("ckp"));
    snprintf(outqlistname, FILENAMELENGTH, "%s", scratch("qlist"));
    snprintf(outallquartlhname, FILENAMELENGTH, "%s", scratch("lh"));
    snprintf(outlmepsname, FILENAMELENGTH, "%s", scratch("eps"));
    snprintf(outlmsvgname, FILENAMELENGTH, "%s", scratch("svg"));
    snprintf(outallquartname, FILENAMELENGTH, "%s", scratch("allquart"));
    snprintf(outpstepname, FILENAMELENGTH, "%s", scratch("pstep"));
    snprintf(outptallname, FILENAMELENGTH, "%s", scratch("ptall"));
    snprintf(splitoccurfilename, FILENAMELENGTH, "%s", scratch("splitoccur"));
    parctx.nworkers = 1;
    quartcrit_optn = 0;
    approxqp_optn = 1;
    if (steps(flags)) {
        // Only here: the other passes go on to steps without checkpoints.
        snprintf(outstepckpname, FILENAMELENGTH, "%s", scratch("stepckp"));
        typ_optn = 0;
        readquart_optn = 1;
        savequart_optn = 0;
        writewholefile(outallquartname, quartetfile);
        listqptrees_optn = 2;
        saveptall_optn = 1;
        savesplitoccurfile_optn = 1;
        parallelsteps_optn = (flags & 0x20) != 0;
        Numtrial = 20;
        psteptreestrlen = (1 + 3) * Maxspc;
    } else if (mapping(flags)) {
        typ_optn = 1;
        lmapeps_optn = lmapsvg_optn = 1;
        lmapcol_optn = ((flags >> 1) & 3) % 3;
        numclust = 1;
        lmqts = (flags & 8) ? 20 : 0;
        compnumqts();
    } else {
        typ_optn = 0;
        show_optn = 1;
        savequartlh_optn = 1;
        saveqlhbin_optn = (flags & 2) != 0;
        saveqlhblen_optn = (flags & 4) != 0;
        readquart_optn = savequart_optn = 0;
        Numtrial = 20;
        psteptreestrlen = (1 + 3) * Maxspc;
    }
    mlstart();
    initrandom(1);
}

// The names the pass writes its files under until the run succeeds (null
// for a file it does not have).
const char *passfilename(uint8_t flags, int k) {
    if (steps(flags)) return k == 0 ? outpstepname : k == 1 ? outptallname : splitoccurfilename;
    if (k == 2) return nullptr;
    if (mapping(flags)) return k == 0 ? outlmepsname : outlmsvgname;
    return k == 0 ? outqlistname : outallquartlhname;
}

std::string passfile(uint8_t flags, int k) {
    const char *name = passfilename(flags, k);
    if (name == nullptr) return "";
    char temp[TEMPNAMELENGTH];
    temporaryname(name, temp, sizeof temp);
    return temp;
}

std::string readwhole(const std::string &name) {
    std::string text;
    FILE *fp = fopen(name.c_str(), "rb");
    if (fp == nullptr) return text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, n);
    fclose(fp);
    return text;
}

// A checkpoint of the pass after `done` quartets, written by the pass's own
// functions, with its two files.
void buildseed(uint8_t flags, uint64_t done, unit *u) {
    setuprun(flags);
    resume_optn = 0;
    const int n = Maxspc;
    lkwork *ws = new_lkwork(&Runmodel, &Runpatterns);
    passcheckpoint ck;
    if (!mapping(flags)) {
        newquartettables(n);
        freequartets();
        quartetinfo = callocquartets(n);
        FILE *lhfp = nullptr;
        beginquartetpass(&ck, n, numquarts(n), 0, &lhfp, saveqlhbin_optn, saveqlhblen_optn);
        const quartetctx_t ctx = {ws, 1, 0};
        quartstats_t st = newquartstats(n);
        int a, b, c, d;
        num2quart(0, &a, &b, &c, &d);
        for (uint64_t q = 0; q < done; q++, nextquart(&a, &b, &c, &d)) {
            quartresult_t res;
            evaluatequartet(&ctx, a, b, c, d, &res, &st);
            writequartlh(lhfp, a, b, c, d, &res, saveqlhbin_optn, saveqlhblen_optn);
            if (res.code == 7) writeunresolved(unresfp, a, b, c, d);
        }
        // All quartets: the checkpoint that the puzzling steps go on from,
        // with the binary likelihood file complete.
        if (done == numquarts(n) && saveqlhbin_optn) writecheckvalue(lhfp);
        writecheckpoint(&ck, done, quartetinfo, (size_t)((done + 1) / 2), randstream);
        freequartstats(&st);
        closefile(lhfp);
        closeunresolvedlist();
    } else {
        const uint64_t total = lmqts != 0 ? lmqts : numquarts(n);
        startcheckpoint(&ck, CKPLMAP, total, mappingsettings(1), nullptr);
        addcheckpointstream(&ck, &triepsfp, outlmepsname);
        addcheckpointstream(&ck, &trisvgfp, outlmsvgname);
        openfiletowrite(&triepsfp, outlmepsname, "Postscript (EPS) output", stdin);
        initeps(triepsfp);
        openfiletowrite(&trisvgfp, outlmsvgname, "SVG output", stdin);
        initsvg(trisvgfp);
        ulimatrix counts = new_ulimatrix(n + 1, LMCOLUMNS);
        ivector four = new_ivector(4);
        int t[4] = {0, 1, 2, 3};
        for (uint64_t q = 0; q < done; q++) {
            if (lmqts != 0) {
                chooser(n, 4, four);
                for (int k = 0; k < 4; k++) t[k] = four[k];
            } else {
                num2quart((uli)q, &t[0], &t[1], &t[2], &t[3]);
            }
            double l[3], bl[3];
            compute_quartlklhds(ws, t[0], t[1], t[2], t[3], &l[0], &l[1], &l[2], &bl[0], &bl[1],
                                &bl[2], 1);
            makelmpoint(triepsfp, trisvgfp, l[0], l[1], l[2], t[0], t[1], t[2], t[3], counts, bl[0],
                        bl[1], bl[2], 0.001, lmapcol_optn);
        }
        writecheckpoint(&ck, done, (const unsigned char *)counts[0],
                        (size_t)(n + 1) * LMCOLUMNS * sizeof(uli), randstream);
        free_ivector(four);
        free_ulimatrix(counts);
        closefile(triepsfp);
        closefile(trisvgfp);
        triepsfp = trisvgfp = nullptr;
    }
    free_lkwork(ws);
    u->flags = flags;
    u->ckp = readwhole(outckpname);
    u->file[0] = readwhole(passfile(flags, 0));
    u->file[1] = readwhole(passfile(flags, 1));
}

std::vector<std::string> seeds;

// The checkpoints of the steps that the seeds take, and the flags of the
// run that writes them.
uint8_t stepflags = 0;

void capturestep(uli done) {
    if (done != 0 && done != 1 && done != 5 && done != 12 && done != 19) return;
    unit u;
    u.flags = stepflags;
    u.ckp = readwhole(outstepckpname);
    for (int k = 0; k < NFILES; k++) u.file[k] = readwhole(passfile(stepflags, k));
    if (!u.ckp.empty()) seeds.push_back(serialize(u));
}

// The steps of the program with a checkpoint after every step, each taken
// as a seed by the hook.
void buildstepseeds(uint8_t flags) {
    setuprun(flags);
    resume_optn = 0;
    stepflags = flags;
    stepcheckpointhook = capturestep;
    setenv("VORRAN_CKP_SECONDS", "0", 1);
    recon_tree();
    unsetenv("VORRAN_CKP_SECONDS");
    mlfinish();
}

// The quartet file of nt_dna7, as -wqf writes it.
void buildquartetfile() {
    setuprun(0);
    newquartettables(Maxspc);
    freequartets();
    quartetinfo = callocquartets(Maxspc);
    lkwork *ws = new_lkwork(&Runmodel, &Runpatterns);
    const quartetctx_t ctx = {ws, 1, 0};
    quartstats_t st = newquartstats(Maxspc);
    int a, b, c, d;
    num2quart(0, &a, &b, &c, &d);
    for (uli q = 0; q < numquarts(Maxspc); q++, nextquart(&a, &b, &c, &d)) {
        quartresult_t res;
        evaluatequartet(&ctx, a, b, c, d, &res, &st);
    }
    freequartstats(&st);
    free_lkwork(ws);
    writeallquarts(Maxspc, outallquartname, quartetinfo);
    char temp[TEMPNAMELENGTH];
    temporaryname(outallquartname, temp, sizeof temp);
    quartetfile = readwhole(temp);
    mlfinish();
}

// The input of resume: outside its frame, which the exit hook leaves by a
// jump (no destructor runs there).
unit input;

// The resumed pass, and what follows it in the run.
void resume(const uint8_t *data, size_t size) {
    unit &u = input;
    if (!parse(data, size, &u)) return;
    setuprun(u.flags);
    writewholefile(steps(u.flags) ? outstepckpname : outckpname, u.ckp);
    for (int k = 0; k < NFILES; k++)
        if (passfilename(u.flags, k) != nullptr) writewholefile(passfile(u.flags, k), u.file[k]);
    resume_optn = 1;
    if (mapping(u.flags)) {
        qcountarray = new_ulimatrix(Maxspc + 1, LMCOLUMNS);
        map_lklhd(quartcrit_optn, qcountarray);
    } else {
        recon_tree();
    }
    mlfinish();
}

// The hash of the first `length` bytes of a file, as the checkpoint keeps it.
uint64_t prefixhash(const std::string &file, uint64_t length) {
    return ckphash(CKPHASHSTART, file.data(), (size_t)length);
}

uint64_t pick(unsigned *state, uint64_t n) {
    *state = *state * 1103515245u + 12345u;
    return n == 0 ? 0 : ((uint64_t)(*state >> 8) * 2654435761u) % n;
}

// A value near v or one at a boundary of what the pass can hold.
uint64_t nearby(unsigned *state, uint64_t v, uint64_t total) {
    switch (pick(state, 6)) {
    case 0:
        return v + 1;
    case 1:
        return v - 1;
    case 2:
        return v + 2;
    case 3:
        return total;
    case 4:
        return pick(state, total + 3);
    default:
        return (uint64_t)1 << pick(state, 64);
    }
}

void mutatefields(ckpimage *img, std::string *payload, unit *u, unsigned *state) {
    switch (pick(state, 12)) {
    case 0:
        img->kind = img->kind == CKPQUARTETS ? CKPLMAP : CKPQUARTETS;
        u->flags ^= 1;
        break;
    case 1:
        img->done = nearby(state, img->done, img->total);
        break;
    case 2:
        img->done = nearby(state, img->done, img->total);
        payload->resize(img->kind == CKPQUARTETS ? (size_t)(img->done / 2) % 4096
                                                 : payload->size());
        break;
    case 3: {
        int *ints[7] = {&img->rng.hptr,    &img->rng.lval,      &img->rng.kval,
                        &img->rng.seed,    &img->rng.init_seed, &img->rng.stream_number,
                        &img->rng.nstreams};
        int *v = ints[pick(state, 7)];
        *v = (int)nearby(state, (uint64_t)(int64_t)*v, 20);
        break;
    }
    case 4:
        img->rng.lags[pick(state, 17)] ^= (uint64_t)1 << pick(state, 64);
        break;
    case 5:
        if (!payload->empty()) {
            char &byte = (*payload)[pick(state, payload->size())];
            byte = (char)(pick(state, 2) ? (byte & 0xF0) | (int)pick(state, 16)
                                         : (byte & 0x0F) | ((int)pick(state, 16) << 4));
        }
        break;
    case 6:
        if (payload->size() >= 4) {
            // A counter of likelihood mapping, one more or less.
            const size_t at = pick(state, payload->size() / 4) * 4;
            uint32_t v;
            memcpy(&v, payload->data() + at, 4);
            v += pick(state, 2) ? 1u : 0xffffffffu;
            memcpy(payload->data() + at, &v, 4);
        }
        break;
    case 7:
        payload->resize((size_t)nearby(state, payload->size(), 4096) % 8192);
        break;
    case 8:
        if (img->nstreams > 0) {
            const uint32_t k = (uint32_t)pick(state, img->nstreams);
            img->offsets[k] = nearby(state, img->offsets[k], u->file[k].size());
        }
        break;
    case 9:
        img->nstreams = (uint32_t)pick(state, CKPMAXSTREAMS + 2);
        break;
    case 10:
        img->total = nearby(state, img->total, 35);
        break;
    default:
        img->seed = (int32_t)nearby(state, (uint64_t)(int64_t)img->seed, 3);
        break;
    }
}

void mutatefile(std::string *file, unsigned *state) {
    switch (pick(state, 3)) {
    case 0:
        if (!file->empty()) (*file)[pick(state, file->size())] ^= (char)(1 << pick(state, 8));
        break;
    case 1:
        file->resize((size_t)pick(state, file->size() + 2));
        break;
    default:
        file->append(1, pick(state, 2) ? '\n' : 'x');
        break;
    }
}

} // namespace

// The data of a step checkpoint: a split's pattern word or count, a tree's
// count, identifier or string, two splits or trees exchanged, the hash of the
// quartet codes, the data cut or extended. Data that cannot be read as such
// get one byte changed.
void mutatestepdata(std::string *payload, unsigned *state) {
    const size_t words = 1; // nt_dna7: 7 sequences
    struct tree {
        uint32_t count, id;
        std::string text;
    };
    std::string &p = *payload;
    size_t at = 0;
    auto fits = [&](size_t n) { return p.size() - at >= n; };
    auto get32 = [&](size_t pos) {
        uint32_t v;
        memcpy(&v, p.data() + pos, 4);
        return v;
    };
    auto set32 = [&](size_t pos, uint32_t v) { memcpy(&p[pos], &v, 4); };
    std::vector<size_t> splitat, treeat; // where each split and each tree begins
    bool ok = fits(16);
    uint64_t nsplits = 0, ntrees = 0;
    if (ok) {
        memcpy(&nsplits, p.data() + 8, 8);
        at = 16;
        for (uint64_t k = 0; ok && k < nsplits; k++) {
            ok = fits(4 * (words + 1));
            splitat.push_back(at);
            at += 4 * (words + 1);
        }
        ok = ok && fits(8);
        if (ok) memcpy(&ntrees, p.data() + at, 8);
        at += 8;
        for (uint64_t t = 0; ok && t < ntrees; t++) {
            ok = fits(12) && fits(12 + get32(at + 8));
            if (!ok) break;
            treeat.push_back(at);
            at += 12 + get32(at + 8);
        }
    }
    if (!ok || p.empty()) {
        if (!p.empty()) p[pick(state, p.size())] ^= (char)(1 << pick(state, 8));
        return;
    }
    switch (pick(state, 9)) {
    case 0:
        if (!splitat.empty()) {
            const size_t s = splitat[pick(state, splitat.size())];
            set32(s, get32(s) ^ (1u << pick(state, 9)));
        }
        break;
    case 1:
        if (!splitat.empty()) {
            const size_t s = splitat[pick(state, splitat.size())] + 4 * words;
            set32(s, (uint32_t)nearby(state, get32(s), 20));
        }
        break;
    case 2:
        if (splitat.size() >= 2) {
            const size_t a = splitat[pick(state, splitat.size())];
            const size_t b = splitat[pick(state, splitat.size())];
            for (size_t i = 0; i < 4 * (words + 1); i++) std::swap(p[a + i], p[b + i]);
        }
        break;
    case 3:
    case 4:
        if (!treeat.empty()) {
            const size_t t = treeat[pick(state, treeat.size())] + 4 * pick(state, 2);
            set32(t, (uint32_t)nearby(state, get32(t), 20));
        }
        break;
    case 5:
        if (!treeat.empty()) {
            const size_t t = treeat[pick(state, treeat.size())];
            const uint32_t length = get32(t + 8);
            if (length > 0) p[t + 12 + pick(state, length)] = "(),;0123456789"[pick(state, 14)];
        }
        break;
    case 6:
        if (treeat.size() >= 2) {
            // Two trees exchanged (each with its count and identifier).
            const size_t first = treeat[0], second = treeat[1];
            const std::string a = p.substr(first, second - first);
            const size_t end = treeat.size() > 2 ? treeat[2] : p.size();
            const std::string b = p.substr(second, end - second);
            p.replace(first, end - first, b + a);
        }
        break;
    case 7:
        p[pick(state, 8)] ^= (char)(1 << pick(state, 8)); // the hash of the codes
        break;
    default:
        p.resize((size_t)nearby(state, p.size(), p.size()) % (p.size() + 64));
        break;
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    RUNINPUT(buildquartetfile());
    if (quartetfile.empty()) abort();
    for (uint8_t f : {(uint8_t)0x10, (uint8_t)0x30}) RUNINPUT(buildstepseeds(f));
    const uint8_t flags[] = {0, 2, 4, 6, 1, 3, 5, 9, 11};
    for (uint8_t f : flags) {
        // 35: all quartets, the checkpoint the steps go on from.
        const uint64_t dones[] = {2, 10, 20, 34, 35};
        for (uint64_t done : dones) {
            if (mapping(f) && done == 35) continue;
            if (mapping(f) && (f & 8) && done >= 20) continue;
            unit u;
            RUNINPUT(buildseed(f, done, &u));
            if (!u.ckp.empty()) seeds.push_back(serialize(u));
        }
    }
    if (seeds.empty()) abort();
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxsize,
                                          unsigned int seed) {
    unsigned state = seed;
    unit u;
    std::string out;
    if (!parse(data, size, &u) || pick(&state, 64) == 0) {
        out = seeds[pick(&state, seeds.size())];
    } else {
        ckpimage img;
        const bool framed =
            decodecheckpoint((const unsigned char *)u.ckp.data(), u.ckp.size(), &img);
        const int what = (int)pick(&state, 8);
        if (!framed || what == 0) {
            // Bytes as they come: the frame and its hash.
            std::string &part =
                what == 0 && framed ? u.file[pick(&state, steps(u.flags) ? 3 : 2)] : u.ckp;
            part.resize(part.size() + 64);
            part.resize(LLVMFuzzerMutate((uint8_t *)part.data(), part.size() - 64, part.size()));
        } else {
            std::string payload((const char *)img.payload, (size_t)img.length);
            if (what == 1)
                mutatefile(&u.file[pick(&state, steps(u.flags) ? 3 : 2)], &state);
            else if (steps(u.flags) && what >= 5)
                mutatestepdata(&payload, &state);
            else
                mutatefields(&img, &payload, &u, &state);
            // Hashes that fit, mostly: the checks behind them are reached.
            if (pick(&state, 8) != 0)
                for (uint32_t k = 0; k < img.nstreams && k < CKPMAXSTREAMS; k++)
                    if (img.offsets[k] <= u.file[k].size())
                        img.hashes[k] = prefixhash(u.file[k], img.offsets[k]);
            img.payload = (const unsigned char *)payload.data();
            img.length = payload.size();
            size_t n = 0;
            unsigned char *bytes = encodecheckpoint(&img, &n);
            u.ckp.assign((const char *)bytes, n);
            free(bytes);
        }
        out = serialize(u);
    }
    if (out.size() > maxsize) return size;
    memcpy(data, out.data(), out.size());
    return out.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    RUNINPUT(resume(data, size));
    return 0;
}
