// The expected short and extended usage texts of the program, for byte-exact
// comparisons. @PROG@ stands for the program name and @VOTDEF@ for the
// current voting scheme.
#pragma once

#include <string>

namespace testsupport {

// Fills the two markers of a usage template by searching and replacing until none is left.
// shortusage and extendedusage each hold a fixed template and pass it through here, so a caller
// gets a finished text that depends only on its arguments and can be compared byte by byte. The
// template arrives by value: the replacements change this function's own copy, and the literals
// behind it stay as they are for the next call. A text without markers comes back unchanged.
inline std::string fillusage(std::string text, const std::string &prog, int votdefault) {
    // The markers have to match the spelling in the templates exactly, including case and both @
    // signs. A marker spelled differently in a template would not be found and would stay in the
    // expected text, so the comparison would fail there.
    const std::string p = "@PROG@", v = "@VOTDEF@";
    // Each round searches again from the start of the text, and the loop ends only when find
    // returns npos. That handles any number of markers, but prog must not itself contain @PROG@:
    // every replacement would bring the marker back and the loop would not end. With prog "x",
    // "Usage: @PROG@ [options]" becomes "Usage: x [options]"; an empty prog leaves two blanks
    // after the colon.
    for (size_t at; (at = text.find(p)) != std::string::npos;) text.replace(at, p.size(), prog);
    // Runs after the program name is in place, so a @VOTDEF@ inside prog would be replaced as
    // well. The number is written in plain decimal without padding: 6 turns "(default=@VOTDEF@)"
    // into "(default=6)". A decimal number cannot contain the marker, so this loop ends for every
    // votdefault. The value is not checked against the schemes 1 to 12 listed in the extended
    // text.
    for (size_t at; (at = text.find(v)) != std::string::npos;)
        text.replace(at, v.size(), std::to_string(votdefault));
    return text;
}

// Returns the short usage text for the given program name. It takes no voting scheme because its
// template has no place for one.
inline std::string shortusage(const std::string &prog) {
    // The adjacent literals join into one string, so line ends come only from the \n escapes.
    // Spelling, column blanks and the blank before the line end after "-randseed<#>" all count in
    // a byte-exact comparison; tidying them here alone changes what the tests expect. The text is
    // not used as a printf format, so a percent sign stands single, as in "50%". It opens with two
    // empty lines and ends right after the UserTreeFilename line.
    static const char *const text =
        "\n"
        "\n"
        "Usage: @PROG@ [-h] [options] [ Infilename [ UserTreeFilename ] ]\n"
        "\n"
        "  -h               - print usage\n"
        "  -prefix=XXX      - use 'XXX' as filename prefix instead of 'Infilename'\n"
        "                     of 'Infilename' or 'UserTreeFilename'\n"
        "  -param=YYY       - use file 'YYY' for parameter input (instead of stdin)\n"
        "  -consmrel        - perform consensus step below 50% to first incongruence,\n"
        "                     that is a 'relative mayority consensus' is built.\n"
        "  -randseed<#> \n"
        "  -randseed=<#>    - use <#> as random number seed, for debug purposes only\n"
        "  -consmrel    or \n"
        "  -sub50           - perform consensus step below 50% to first incongruence\n"
        "  -wsl             - write site llhs to PREFIX.sitelh (PHILIP-like)\n"
        "  -wsr             - write site rates to PREFIX.siterate (PHYLIP-like)\n"
        "  -wsf             - write splits file PREFIX.splits\n"
        "  -wtstv           - write pairwise substitutions counts to PREFIX.tstv\n"
        "  -weditdist       - write pairwise substitutions counts to PREFIX.editdist\n"
        "  -wsitefreqs      - write site frequencies to PREFIX.sitefreqs\n"
        "  -wsnex           - write splits in nexus format\n"
        "  -witnex          - write intermediate trees in nexus format\n"
        "  -wallnex         - write all informations possible to nexus files\n"
        "  -nexjoin         - write joint nexus files\n"
        "  -nexsep          - write separate nexus files\n"
        "  Infilename       - Filename of multiple sequence alignment in PHYLIP format\n"
        "  UserTreeFilename - Filename of the treefile in PHYLIP format\n";
    // The 0 never shows up in the result: this template has no @VOTDEF@, so the second loop of
    // fillusage finds nothing to replace.
    return fillusage(text, prog, 0);
}

// Returns the long usage text. votdefault appears in one place, the default shown for -voting, so
// a test has to pass the scheme that the program under test reports as its default.
inline std::string extendedusage(const std::string &prog, int votdefault) {
    // Differs from the short template in more than its extra options: the usage line has no
    // "[-h]", "-randseed<#>" is followed by "or", and the text closes with an empty line. The
    // -aliinfo and -aliinfonum entries are each split over two literals but form one output line,
    // since the first part has no \n. Some flags, such as -quartnj and -quartme, stand both in the
    // option list and in the "not yet implemented" list, so a search for one of them finds more
    // than one place.
    static const char *const text =
        "\n"
        "\n"
        "Usage: @PROG@ [options] [ Infilename [ UserTreeFilename ] ]\n"
        "\n"
        "  -h               - print usage\n"
        "  -prefix=XXX      - use 'XXX' as filename prefix instead of 'Infilename'\n"
        "                     of 'Infilename' or 'UserTreeFilename'\n"
        "  -param=YYY       - use file 'YYY' for parameter input (instead of stdin)\n"
        "  -consmrel    or \n"
        "  -sub50           - perform consensus step below 50% to first incongruence\n"
        "  -randseed<#> or \n"
        "  -randseed=<#>    - use <#> as random number seed, for debug purposes only\n"
        "  -wlmaptab        - write likelihood map to PREFIX.lmaptab\n"
        "  -wqf             - write quartet file to PREFIX.allquart\n"
        "  -rqf             - read quartet file from PREFIX.allquart\n"
        "  -wqlb            - write quart llhs to PREFIX.allquartlh (bin)  [non-parallel]\n"
        "  -wqla            - write quart llhs to PREFIX.allquartlh (ASCII)[non-parallel]\n"
        "  -wqltb           - like '-wqlb' with inner quartet edge length  [non-parallel]\n"
        "  -wqlta           - like '-wqla' with inner quartet edge length  [non-parallel]\n"
        "  -wallptrees      - write successively all puzzling trees to PREFIX.ptall\n"
        "  -wsl             - write site llhs to PREFIX.sitelh (PHILIP-like)\n"
        "  -wsr             - write site rates to PREFIX.siterate (PHYLIP-like)\n"
        "  -wsf             - write splits file PREFIX.splits\n"
        "  -wtstv           - write pairwise substitutions counts to PREFIX.tstv\n"
        "  -weditdist       - write pairwise substitutions counts to PREFIX.editdist\n"
        "  -splitoccur      - output split occurrence in trees to PREFIX.splitoccur\n"
        "  -aliinfo         - compute informative sites along the alignment to PREFIX.aliinfo "
        "(Pelmora format)\n"
        "  -aliinfonum      - compute informative site counts along the alignment to "
        "PREFIX.aliinfonum (Tarnvik format)\n"
        "  -infows=<#>      - window size for aliinfo [500]\n"
        "  -infoss=<#>      - step size for aliinfo [25]\n"
        "  -wtvsf           - write stats for Tarnvik to PREFIX.tvstats\n"
        "  -tarnvik        - write stats for Tarnvik to PREFIX.tvstats\n"
        "  -statsonly       - stop after writing alignment stats\n"
        "  -wsitefreqs      - write site frequencies to PREFIX.sitefreqs\n"
        "  -wsnex           - write splits in nexus format\n"
        "  -witnex          - write intermediate trees in nexus format\n"
        "  -wallnex         - write all informations possible to nexus files\n"
        "  -nexjoin         - write joint nexus files\n"
        "  -nexsep          - write separate nexus files\n"
        "  -bestq           - use best quart, no Bayesian weights\n"
        "  -quartml         - use approximate ML for quartet evaluation\n"
        "  -quartmlapprox   - use approximate ML for quartet evaluation (= -quartml)\n"
        "  -quartmlexact    - use exact ML for quartet evaluation\n"
        "  -quartme         - use ME for quartet evaluation\n"
        "  -quartmp         - use MP for quartet evaluation\n"
        "  -quartnj         - use NJ for quartet evaluation (should be identical to ME)\n"
        "  -printrmat       - print rate matrix to screen\n"
        "  -consensus       - construct a consensus tree from user trees   [non-parallel]\n"
        "  -usebranch       - use branch length from usertree file\n"
        "  -zarik           - reads quartet set and sets puzzling step orders to 1,2,...n\n"
        "  -rootstart       - always start with a quartet containing the outgroup\n"
        "  -rootqonly       - only use quartets containing the outgroup\n"
        "                     (implies -rootstart)\n"
        "  -rssm            - read subset matrix from PREFIX.subsetmatr for missing data\n"
        "  -notreetest      - skip test for usertree topologies (KH, SH, ELW)\n"
        "  -notreelh        - skip likelihood/branch length (QP or consensus)\n"
        "  -voting<#>   or\n"
        "  -voting=<#>      - use voting scheme <#> in the puzzling step (default=@VOTDEF@)\n"
        "                       1: absolute (path-penalty) = QP\n"
        "                       2: absolute (path-bonus)\n"
        "                       3: absolute (path-bonus - path-penalty)\n"
        "                       4: normalized (path-penalty)\n"
        "                       5: normalized (path-bonus)\n"
        "                       6: normalized (path-bonus - path-penalty) = SQP\n"
        "                       7: absolute (subtree-penalty)\n"
        "                       8: absolute (subtree-bonus)\n"
        "                       9: absolute (subtree-bonus - subtree-penalty)\n"
        "                      10: normalized (subtree-penalty)\n"
        "                      11: normalized (subtree-bonus)\n"
        "                      12: normalized (subtree-bonus - subtree-penalty)\n"
        "  Infilename       - Filename of multiple sequence alignment in PHYLIP format\n"
        "  UserTreeFilename - Filename of the treefile in PHYLIP format\n"
        "\n"
        "Note: flags -wqlb, -wqla as well as -wqltb, -wqlta do exclude each other.\n"
        "      If several given, the last one is in effect.\n"
        "\n"
        "  not yet implemented in this version:\n"
        "  -wslb            - write site lhs to PREFIX.sitelhb (binary)         [not yet]\n"
        "  -wsrb            - write site rates to PREFIX.siterateb (binary)     [not yet]\n"
        "  -wparam          - write params to PREFIX.param                      [not yet]\n"
        "  -qsupport        - prints quartet support for incorporated splits    [not yet]\n"
        "  -consth=<#>      - consensus threshold, e.g. 50=M_50 consensus       [not yet]\n"
        "  -wqnex           - write quartets in nexus format                    [not yet]\n"
        "  -wsth=<#>        - split threshold, e.g. 50 - splits of the M_50     [not yet]\n"
        "  -wsnex=<#>       - write splits with > <#>% occurence - nexus format [not yet]\n"
        "  -quartml         - use ML values to evaluate quartets                [not yet]\n"
        "  -quartmlapprox   - use approximate ML values to evaluate quartets    [default]\n"
        "  -quartnj         - use NJ to evaluate quartets                       [not yet]\n"
        "  -quartme         - use ME to evaluate quartets                       [not yet]\n"
        "  -quartpars       - use parsimony to evaluate quartets                [not yet]\n"
        "\n";
    // Both markers are in use here: @PROG@ once in the usage line and @VOTDEF@ once in the -voting
    // entry.
    return fillusage(text, prog, votdefault);
}

} // namespace testsupport
