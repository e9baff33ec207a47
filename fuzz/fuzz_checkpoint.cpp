// The resume of a pass from a checkpoint (-resume), with the alignment
// nt_dna7: the all-quartet pass of quartet puzzling followed by 20 puzzling
// steps and their consensus, or the pass of likelihood mapping.
//
// Structure-aware: an input is a checkpoint together with the two files of
// the pass it names,
//
//   byte 0: bit 0 the pass (0 quartet puzzling, 1 likelihood mapping);
//           quartet puzzling: bit 1 binary likelihood file, bit 2 with inner
//           branch lengths; likelihood mapping: bits 1-2 the colour mode,
//           bit 3 a sample of 20 quartets instead of all 35;
//   then three blocks, each a 4-byte length and its bytes: the checkpoint,
//   the first and the second file of the pass (the unresolved list and the
//   quartet likelihoods, or the EPS and the SVG diagram).
//
// The custom mutator changes the fields of the checkpoint (the counts, the
// kind, the random stream's state, the codes or counters, the stream
// lengths) or the files, and then recomputes the hashes (of the files, as
// far as the checkpoint counts them, and of the checkpoint), so that the
// checks behind the hash are reached. An input it cannot read is replaced
// by one of the valid checkpoints that LLVMFuzzerInitialize builds with
// the pass's own functions after 1 to 34 quartets.
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxsize);

namespace {

struct unit {
    uint8_t flags = 0;
    std::string ckp, file[2];
};

void put32(std::string *out, uint32_t v) {
    out->append((const char *)&v, 4);
}

std::string serialize(const unit &u) {
    std::string out(1, (char)u.flags);
    for (const std::string *s : {&u.ckp, &u.file[0], &u.file[1]}) {
        put32(&out, (uint32_t)s->size());
        out += *s;
    }
    return out;
}

bool parse(const uint8_t *data, size_t size, unit *u) {
    if (size < 1) return false;
    u->flags = data[0];
    size_t at = 1;
    for (std::string *s : {&u->ckp, &u->file[0], &u->file[1]}) {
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

// Scratch names of this process for the checkpoint and the four files.
const char *scratch(const char *kind) {
    static std::string names[8];
    static const char *const kinds[8] = {"ckp", "qlist", "lh", "eps", "svg", "other", "", ""};
    for (int i = 0; i < 8; i++)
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

bool mapping(uint8_t flags) {
    return (flags & 1) != 0;
}

// The run as the driver leaves it before the pass, for the pass and the
// settings of the flags.
void setuprun(uint8_t flags) {
    fuzzharness::loadfixture("nt_dna7.phy");
    snprintf(outckpname, FILENAMELENGTH, "%s", scratch("ckp"));
    snprintf(outqlistname, FILENAMELENGTH, "%s", scratch("qlist"));
    snprintf(outallquartlhname, FILENAMELENGTH, "%s", scratch("lh"));
    snprintf(outlmepsname, FILENAMELENGTH, "%s", scratch("eps"));
    snprintf(outlmsvgname, FILENAMELENGTH, "%s", scratch("svg"));
    parctx.nworkers = 1;
    quartcrit_optn = 0;
    approxqp_optn = 1;
    if (mapping(flags)) {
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

// The names the pass writes its two files under until the run succeeds.
std::string passfile(uint8_t flags, int k) {
    const char *name = mapping(flags) ? (k == 0 ? outlmepsname : outlmsvgname)
                                      : (k == 0 ? outqlistname : outallquartlhname);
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

void writewhole(const std::string &name, const std::string &text) {
    FILE *fp = fopen(name.c_str(), "wb");
    if (fp == nullptr) abort();
    if (!text.empty() && fwrite(text.data(), 1, text.size(), fp) != text.size()) abort();
    fclose(fp);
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
        writecheckpoint(&ck, done, quartetinfo, (size_t)(done / 2), randstream);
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

// The input of resume: outside its frame, which the exit hook leaves by a
// jump (no destructor runs there).
unit input;

// The resumed pass, and what follows it in the run.
void resume(const uint8_t *data, size_t size) {
    unit &u = input;
    if (!parse(data, size, &u)) return;
    setuprun(u.flags);
    writewhole(outckpname, u.ckp);
    for (int k = 0; k < 2; k++) writewhole(passfile(u.flags, k), u.file[k]);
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

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const uint8_t flags[] = {0, 2, 4, 6, 1, 3, 5, 9, 11};
    for (uint8_t f : flags) {
        const uint64_t dones[] = {2, 10, 20, 34};
        for (uint64_t done : dones) {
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
            std::string &part = what == 0 && framed ? u.file[pick(&state, 2)] : u.ckp;
            part.resize(part.size() + 64);
            part.resize(LLVMFuzzerMutate((uint8_t *)part.data(), part.size() - 64, part.size()));
        } else {
            std::string payload((const char *)img.payload, (size_t)img.length);
            if (what == 1)
                mutatefile(&u.file[pick(&state, 2)], &state);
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
