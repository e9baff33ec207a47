// Bad input that users meet, one row per case: the program ends with its
// message and exit code 1, or, where the input is only odd, runs to the end
// with exit code 0 (and a warning where it ignored something). Never a crash,
// never a hang (each run has 60 seconds), never a number that is not finite
// in a result, and after an error no result file in the directory: only the
// files the row put there are left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/runprog.h"

using namespace testsupport;

namespace {

// An empty part is found in every text, so a row with an empty message would pass this check
// whatever the program printed. The test below therefore handles the empty message as a case of
// its own.
bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Read once, when the test binary starts, and then shared by the helpers and rows as the good
// alignment. Each altered version is built from a copy, so a row changes just the one thing it is
// about.
const std::string DNA7 = readfile(datafile("fixtures/alignments/nt_dna7.phy"));

// The lines of nt_dna7 after its header, each a name and 232 characters.
std::vector<std::string> dna7lines() {
    // The search for the first newline skips the header. Each step takes the text up to the next
    // newline and goes on one character after it, so the fixture has to end with a newline: the
    // loop stops when that position reaches the size of the text.
    std::vector<std::string> lines;
    size_t pos = DNA7.find('\n') + 1;
    while (pos < DNA7.size()) {
        size_t end = DNA7.find('\n', pos);
        lines.push_back(DNA7.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

// nt_dna7 with another header, and with line i replaced where given.
std::string dna7(const std::string &header, int line = -1, const std::string &replacement = "") {
    // The index counts from 0, and the default -1 equals no index, so without it only the header
    // changes. For example, dna7("7 240") keeps all rows at 232 characters and merely announces
    // 240, while dna7("7 232", 3, gaps) swaps the row of Orang and leaves the header right.
    std::string text = header + "\n";
    std::vector<std::string> lines = dna7lines();
    for (int i = 0; i < (int)lines.size(); i++) text += (i == line ? replacement : lines[i]) + "\n";
    return text;
}

// The names (without their blanks) and the characters of nt_dna7.
std::vector<std::string> dna7names() {
    std::vector<std::string> names;
    for (const std::string &l : dna7lines()) {
        // A strict name field is 10 characters wide and filled up with blanks. The erase starts
        // one past the last character that is not a blank; for a field of blanks alone the search
        // gives npos, and npos + 1 is 0, so the name would come out empty.
        std::string n = l.substr(0, 10);
        names.push_back(n.erase(n.find_last_not_of(' ') + 1));
    }
    return names;
}

std::vector<std::string> dna7seqs() {
    std::vector<std::string> seqs;
    // The characters start right after the 10 of the name field, which leaves 232 per row. Entry i
    // here belongs to entry i of dna7names(), and the two writers below rely on that pairing.
    for (const std::string &l : dna7lines()) seqs.push_back(l.substr(10));
    return seqs;
}

// An alignment as FASTA: one line for the name, one for the characters.
std::string fastatext(const std::vector<std::string> &names, const std::vector<std::string> &seqs) {
    std::string text;
    // The count comes from the names, so there must be at least as many sequences. Nothing is
    // checked or padded: an empty name gives a line with only '>', and an empty sequence gives an
    // empty line, which is how the rows about missing names and characters are made.
    for (size_t i = 0; i < names.size(); i++) text += ">" + names[i] + "\n" + seqs[i] + "\n";
    return text;
}

// An alignment as relaxed PHYLIP: the name, a blank and the characters.
std::string relaxedtext(const std::vector<std::string> &names,
                        const std::vector<std::string> &seqs) {
    // The announced length is that of the first sequence, so there must be at least one. When a
    // later sequence is cut short, the header still gives the full length, and the row contradicts
    // it as intended.
    std::string text = std::to_string(names.size()) + " " + std::to_string(seqs[0].size()) + "\n";
    for (size_t i = 0; i < names.size(); i++) text += names[i] + " " + seqs[i] + "\n";
    return text;
}

// The names of nt_dna7 with name i replaced.
std::vector<std::string> dna7names(int i, const std::string &name) {
    // The index counts from 0 while the program's messages count from 1: replacing name 2 leads to
    // a message about sequence 3.
    std::vector<std::string> names = dna7names();
    names[i] = name;
    return names;
}

// The unrooted tree of all seven sequences of nt_dna7, without branch lengths. The names must
// match those of the alignment exactly; the broken trees in the table are variations of this one.
const std::string TREE = "(Bovine,Mouse,(Gibbon,(Orang,(Gorilla,(Chimp,Human)))));\n";
// The same tree with branch lengths. One row replaces the first length by taking substr(11), which
// drops the 11 characters "(Bovine:0.3" and goes on at ",Mouse"; a change to the start of this
// text has to be carried over there.
const std::string TREELENGTHS = "(Bovine:0.3,Mouse:0.3,(Gibbon:0.2,(Orang:0.15,(Gorilla:0.1,(Chimp:"
                                "0.1,Human:0.1):0.03):0.04):0.05):0.1);\n";

// A relative path of exactly n characters through directories of up to 200
// characters, created in dir, ending in a copy of nt_dna7.
std::string longpath(const TempDir &dir, size_t n) {
    std::string path;
    // Each round adds 201 characters, 200 letters and a slash, and runs only while more than 201
    // are still needed, so at least one character is left for the file name. For n = 2047 ten
    // rounds make 2010 characters and the file name gets the other 37; for n = 2048 it gets 38.
    while (n - path.size() > 201) {
        path += std::string(200, 'd') + "/";
        // One level per round, because mkdir does not create missing parents.
        mkdir(dir.file(path).c_str(), 0755);
    }
    // The rest is at most 201 characters, which keeps the last component, like the directories,
    // below the usual limit of 255 for a single name. The length that counts is that of the
    // relative path returned here, not of the path with the temporary directory in front.
    path += std::string(n - path.size(), 'f');
    writefile(dir.file(path), DNA7);
    return path;
}

// One row of the table. Rows are filled in by position, so a new field belongs at the end with a
// default value; anywhere else it would shift the values of the existing rows.
struct BadInput {
    const char *what;
    // Written before prepare is called, so prepare can change the mode of these files or link to
    // them.
    std::vector<std::pair<std::string, std::string>> files; // name and content
    // Used as they stand unless prepare returns a list that is not empty. File names are relative
    // to the row's own temporary directory.
    std::vector<std::string> args;
    // Also selects the checks: with 1 the directory must be unchanged, with 0 the three result
    // files must exist and hold finite numbers.
    int exitcode;
    // Exit code 1: part of standard output. Exit code 0: part of standard
    // error (a warning), or "" for none.
    std::string message;
    // What the row sets up besides its files (symbolic links, directories,
    // permissions); returns the arguments that replace `args` when not empty.
    std::function<std::vector<std::string>(const TempDir &)> prepare = nullptr;
    // Run as a user other than root (when the tests run as root), so that
    // permissions count.
    bool asnobody = false;
};

// Prepares the altered names, rows and sequences first and then returns the table that uses them.
// Indices here count from 0 in the order Bovine, Mouse, then Orang at 3, Gorilla at 4 and Human at
// 6; sequence numbers and positions in the expected messages count from 1.
std::vector<BadInput> badinputs() {
    const std::vector<std::string> lines = dna7lines();
    // The name field of Orang followed by gaps of the full length, so the length fits the header
    // and only the content can be refused.
    std::string gaps = lines[3].substr(0, 10) + std::string(232, '-');
    // A tab inside the name: neither a strict name field nor a relaxed name
    // followed by the announced number of characters.
    std::string tabbed = lines[2];
    // The tab overwrites a letter instead of being inserted, so the row keeps its 242 characters.
    tabbed[3] = '\t';
    // A tab between the name and the characters: relaxed PHYLIP.
    std::string tabafter = lines[2];
    // Here the tab takes the place of a blank of the name field. The name stays whole and is
    // followed by exactly 232 characters, which is why this row is expected to run without a
    // warning.
    tabafter[6] = '\t';
    std::string identical;
    // The names stay different, since equal names would be refused before the equal characters
    // could matter.
    for (const std::string &l : lines) identical += l.substr(0, 10) + lines[0].substr(10) + "\n";
    // A single argument, the alignment name that the tree file rows pass first.
    const std::string treeargs = "data.phy";
    const std::vector<std::string> names = dna7names(), seqs = dna7seqs();
    // Copies, so that seqs itself stays intact for the rows that need good characters under
    // unusual names.
    std::vector<std::string> shortseq = seqs, noseq = seqs, dotseq = seqs;
    // Gorilla has 231 characters now. In the relaxed file with short names the strict reading
    // takes "Mouse" with its blank and four bases as the 10-character name, shown as 'Mouse_CCAA';
    // 232 - 4 = 228 characters remain, hence the expected complaint at position 229.
    shortseq[4].pop_back();
    // Mouse keeps its name line but has nothing after it.
    noseq[1] = "";
    // Index 5 of the first sequence is position 6 in the message.
    dotseq[0][5] = '.';
    std::vector<std::string> longnames = names;
    // The 14 added characters push every name past the 10-character field. Read strictly, the
    // surplus of each name counts as sequence: "Bovine_mitochondrion" has 20 characters, so 10 too
    // many. Over the seven names the surplus is 67, and the character missing in Gorilla brings it
    // to the 66 of the expected warning.
    for (std::string &n : longnames) n += "_mitochondrion";
    std::vector<std::string> duplicates = longnames;
    // Gorilla gets the long name of Mouse, so the same name stands in two rows that are otherwise
    // valid.
    duplicates[4] = longnames[1];
    std::vector<std::string> newick = names;
    // Parentheses in one name and a colon in another: the message has to list both, in the order
    // of the file.
    newick[1] = "Mus(musculus)";
    newick[3] = "Pongo:abelii";
    // The common start of the message; each row adds the quoted names and the closing bracket.
    const std::string newickmessage =
        "Unable to proceed (sequence names with characters that a tree file cannot hold (blanks, "
        "parentheses, commas, colons, semicolons, brackets): ";
    // Messages are searched for as a part of the output, so a row may stop before the end of a
    // long one. The counts in the warnings follow from the fixture: announcing 5 sequences leaves
    // two rows of 232 characters and two names of 5 letters, 2 x 237 = 474, and announcing 116
    // sites leaves 116 in each of 7 rows, 812. A row with exit code 0 must write its results under
    // the prefix data.phy, so it sets -prefix where its arguments would lead to other names.
    return {
        // The alignment.
        {"a header with more sequences than the file",
         {{"data.phy", dna7("9 232")}},
         {"data.phy"},
         1,
         "Unable to proceed (the file is too short for 9 sequences of 232 characters)"},
        {"a header with more sites than the lines",
         {{"data.phy", dna7("7 240")}},
         {"data.phy"},
         1,
         "Unable to proceed (missing character at position 233 in sequence 'Bovine')"},
        {"a header announcing 2147483647 sequences",
         {{"data.phy", dna7("2147483647 232")}},
         {"data.phy"},
         1,
         "Unable to proceed (the file is too short for 2147483647 sequences of 232 characters)"},
        {"a header with fewer sequences than the file",
         {{"data.phy", dna7("5 232")}},
         {"data.phy"},
         0,
         "WARNING: 474 characters after the announced 5 sequences of 232 characters ignored\n"},
        {"a header with fewer sites than the lines",
         {{"data.phy", dna7("7 116")}},
         {"data.phy"},
         0,
         "WARNING: characters beyond the announced length of 116 ignored: 116 in sequence "
         "'Bovine' (the first such sequence), 812 in all\n"},
        {"a UTF-8 byte order mark",
         {{"data.phy", "\xEF\xBB\xBF" + DNA7}},
         {"data.phy"},
         1,
         "Unable to proceed (the file begins with a UTF-8 byte order mark: save it as plain "
         "text)"},
        {"a tab in the name field",
         {{"data.phy", dna7("7 232", 2, tabbed)}},
         {"data.phy"},
         1,
         "Unable to proceed (no name for sequence 3)"},
        {"a tab after the name, read as relaxed PHYLIP",
         {{"data.phy", dna7("7 232", 2, tabafter)}},
         {"data.phy"},
         0,
         ""},
        // FASTA.
        {"FASTA", {{"data.phy", fastatext(names, seqs)}}, {"data.phy"}, 0, ""},
        {"FASTA with names of 1000 characters",
         {{"data.phy", fastatext(dna7names(2, std::string(1000, 'g')), seqs)}},
         {"data.phy"},
         0,
         ""},
        {"a FASTA name of 1001 characters",
         {{"data.phy", fastatext(dna7names(2, std::string(1001, 'g')), seqs)}},
         {"data.phy"},
         1,
         "Unable to proceed (the name of sequence 3 is longer than 1000 characters)"},
        {"a FASTA record without a name",
         {{"data.phy", fastatext(dna7names(1, ""), seqs)}},
         {"data.phy"},
         1,
         "Unable to proceed (no name after '>' for sequence 2)"},
        {"a FASTA name with a character that is not printable",
         {{"data.phy", fastatext(dna7names(6, "Hum\xC3\xA4n"), seqs)}},
         {"data.phy"},
         1,
         "Unable to proceed (character that is not printable in the name of sequence 7)"},
        {"a FASTA record without characters",
         {{"data.phy", fastatext(names, noseq)}},
         {"data.phy"},
         1,
         "Unable to proceed (no characters in sequence 'Mouse')"},
        {"a FASTA sequence shorter than the first",
         {{"data.phy", fastatext(names, shortseq)}},
         {"data.phy"},
         1,
         "Unable to proceed (sequence 'Gorilla' has 231 characters, the first sequence 232: all "
         "sequences must have the same length)"},
        {"a FASTA file of two sequences",
         {{"data.phy", fastatext({names[0], names[1]}, {seqs[0], seqs[1]})}},
         {"data.phy"},
         1,
         "Unable to proceed (less than 3 sequences - no tree possible)"},
        {"a '.' in the first FASTA sequence",
         {{"data.phy", fastatext(names, dotseq)}},
         {"data.phy"},
         1,
         "Unable to proceed (invalid character '.' at position 6 in first sequence)"},
        {"duplicate FASTA names",
         {{"data.phy", fastatext(dna7names(4, "Mouse"), seqs)}},
         {"data.phy"},
         1,
         "Unable to proceed (multiple occurence of sequence name 'Mouse')"},
        // Relaxed PHYLIP.
        {"relaxed PHYLIP with long names",
         {{"data.phy", relaxedtext(longnames, seqs)}},
         {"data.phy"},
         0,
         ""},
        {"a relaxed PHYLIP name of 1001 characters",
         {{"data.phy", relaxedtext(dna7names(2, std::string(1001, 'g')), seqs)}},
         {"data.phy"},
         1,
         "Unable to proceed (the name of sequence 3 is longer than 1000 characters)"},
        {"duplicate relaxed PHYLIP names",
         {{"data.phy", relaxedtext(duplicates, seqs)}},
         {"data.phy"},
         1,
         "Unable to proceed (multiple occurence of sequence name 'Mouse_mitochondrion')"},
        // What the relaxed form does not explain: the strict reading.
        {"a relaxed PHYLIP row with a character missing",
         {{"data.phy", relaxedtext(names, shortseq)}},
         {"data.phy"},
         1,
         "Unable to proceed (line to short at position 229 in sequence 'Mouse_CCAA')"},
        {"a relaxed PHYLIP row with a character missing, names longer than the name field",
         {{"data.phy", relaxedtext(longnames, shortseq)}},
         {"data.phy"},
         0,
         "WARNING: characters beyond the announced length of 232 ignored: 10 in sequence "
         "'Bovine_mit' (the first such sequence), 66 in all\n"},
        // The names of every layout.
        {"FASTA names with characters a tree file cannot hold",
         {{"data.phy", fastatext(newick, seqs)}},
         {"data.phy"},
         1,
         newickmessage + "'Mus(musculus)', 'Pongo:abelii')"},
        {"strict PHYLIP names with characters a tree file cannot hold",
         {{"data.phy", dna7("7 232", 1, "Mus,mus   " + seqs[1])}},
         {"data.phy"},
         1,
         newickmessage + "'Mus,mus')"},
        {"a sequence of gaps only",
         {{"data.phy", dna7("7 232", 3, gaps)}},
         {"data.phy"},
         1,
         "Unable to proceed (only ambiguous characters ('-', '?', 'X', ...) \nin sequence(s) "
         "'Orang')"},
        {"all sequences identical", {{"data.phy", "7 232\n" + identical}}, {"data.phy"}, 0, ""},
        {"duplicate names",
         {{"data.phy", dna7("7 232", 4, lines[0].substr(0, 10) + lines[4].substr(10))}},
         {"data.phy"},
         1,
         "Unable to proceed (multiple occurence of sequence name 'Bovine')"},
        {"an alignment name of 2047 characters",
         {},
         {},
         0,
         "",
         [](const TempDir &dir) {
             // The prefix gives the results the names that the test looks for; without it they
             // would not be called data.phy.
             return std::vector<std::string>{longpath(dir, 2047), "-prefix=data.phy"};
         }},
        {"an alignment name of 2048 characters",
         {},
         {},
         1,
         "Unable to proceed (filename too long)",
         [](const TempDir &dir) { return std::vector<std::string>{longpath(dir, 2048)}; }},
        {"an empty file",
         {{"data.phy", ""}},
         {"data.phy"},
         1,
         "Unable to proceed (missing number of sequences)"},
        {"a directory as the alignment",
         {},
         {"data.phy"},
         1,
         "Unable to proceed (cannot read the sequence data file 'data.phy': Is a directory)",
         [](const TempDir &dir) {
             // The directory takes the name that the row's arguments already use, so the empty
             // list returned next keeps them.
             mkdir(dir.file("data.phy").c_str(), 0755);
             return std::vector<std::string>{};
         }},
        {"an alignment that cannot be read",
         {{"data.phy", DNA7}},
         {"data.phy"},
         1,
         "Unable to proceed (cannot read the sequence data file 'data.phy': Permission denied)",
         [](const TempDir &dir) {
             // Mode 0 does not keep root from reading, so this row also sets asnobody.
             chmod(dir.file("data.phy").c_str(), 0);
             return std::vector<std::string>{};
         },
         true},
        // Missing inputs are named; nothing asks for other names without a
        // terminal.
        {"a missing alignment",
         {},
         {"nosuchfile.phy"},
         1,
         "Unable to proceed (cannot read the sequence data file 'nosuchfile.phy': No such file or "
         "directory)"},
        {"a missing tree file",
         {{"data.phy", DNA7}, {"answers", "k\ny\n"}},
         {"data.phy", "nosuch.tree", "-param=answers"},
         1,
         "Unable to proceed (cannot read the user trees file 'nosuch.tree': No such file or "
         "directory)"},
        {"a missing parameter file",
         {{"data.phy", DNA7}},
         {"data.phy", "-param=nosuch.param"},
         1,
         "Unable to proceed (cannot read the parameter input file 'nosuch.param': No such file or "
         "directory)"},
        // Outputs that cannot be written are named with the reason.
        {"an output folder that does not exist",
         {{"data.phy", DNA7}},
         {"data.phy", "-prefix=nodir/out"},
         1,
         "Unable to proceed (cannot create the lock file 'nodir/out.lock': No such file or "
         "directory)"},
        {"an output folder that cannot be written",
         {{"data.phy", DNA7}},
         {"data.phy", "-prefix=ro/out"},
         1,
         "Unable to proceed (cannot create the lock file 'ro/out.lock': Permission denied)",
         [](const TempDir &dir) {
             // Without write permission no file can be created in the folder, and the lock file is
             // the first one the run is expected to try.
             mkdir(dir.file("ro").c_str(), 0555);
             return std::vector<std::string>{};
         },
         true},
        {"an output folder with a lock file but no room for the results",
         {{"data.phy", DNA7}},
         {"data.phy", "-prefix=ro/out"},
         1,
         "Unable to proceed (cannot create the general output file 'ro/out.vorran': Permission "
         "denied)",
         [](const TempDir &dir) {
             // The folder has to be writable at first so that the lock file can be put into it;
             // write permission is taken away only at the end.
             mkdir(dir.file("ro").c_str(), 0755);
             writefile(dir.file("ro/out.lock"), "");
             // The file belongs to the user running the tests, so the other user needs write
             // permission on it to get past the lock and fail at the report instead.
             chmod(dir.file("ro/out.lock").c_str(), 0666);
             // This stops new files from being created but does not affect opening the lock file
             // that is already there.
             chmod(dir.file("ro").c_str(), 0555);
             return std::vector<std::string>{};
         },
         true},
        // An input is never overwritten: the run refuses before the menu.
        {"the tree file as the output tree file",
         {{"data.phy", DNA7}, {"data.tree", TREE}},
         {"data.phy", "data.tree", "-prefix=data"},
         1,
         "Unable to proceed (output file 'data.tree' is the input file 'data.tree': give the "
         "results another prefix with -prefix=)"},
        {"the tree file as the output tree file, with an unknown name in the second tree",
         {{"data.phy", DNA7},
          {"data.tree", TREE + "(Bovine,Mouse,(Gibbon,(Orang,(Gorilla,(Chimp,Humen)))));\n"}},
         {"data.phy", "data.tree", "-prefix=data"},
         1,
         "Unable to proceed (output file 'data.tree' is the input file 'data.tree'"},
        {"an alignment named like the distance file",
         {{"o.dist", DNA7}},
         {"o.dist", "-prefix=o"},
         1,
         "Unable to proceed (output file 'o.dist' is the input file 'o.dist'"},
        {"a parameter file named like the tree file",
         {{"data.phy", DNA7}, {"data.phy.tree", "y\n"}},
         {"data.phy", "-param=data.phy.tree"},
         1,
         "Unable to proceed (output file 'data.phy.tree' is the input file 'data.phy.tree'"},
        {"a report name that is a link to the alignment",
         {{"real.phy", DNA7}},
         {"real.phy", "-prefix=data"},
         1,
         "Unable to proceed (output file 'data.vorran' is the input file 'real.phy'",
         [](const TempDir &dir) {
             // The target is relative and is resolved from the directory of the link, so
             // data.vorran leads to real.phy beside it. The two names differ, so comparing names
             // alone would not notice that the report would replace the alignment.
             symlink("real.phy", dir.file("data.vorran").c_str());
             return std::vector<std::string>{};
         }},
        {"a quartet file (-rqf) with a second name that the tree file has",
         {{"data.phy", DNA7},
          {"data.phy.allquart", readfile(datafile("fuzz/quartfile/nt_dna7.allquart"))}},
         {"data.phy", "-rqf"},
         1,
         "Unable to proceed (output file 'data.phy.tree' is the input file 'data.phy.allquart'",
         [](const TempDir &dir) {
             // A hard link is a second name for the same file, with no link to follow. Only the
             // identity of the file, not its path, shows that the output tree would overwrite the
             // quartet file.
             link(dir.file("data.phy.allquart").c_str(), dir.file("data.phy.tree").c_str());
             return std::vector<std::string>{};
         }},
        // The tree file.
        {"a taxon missing in the tree",
         {{"data.phy", DNA7}, {"data.tree", "(Bovine,Mouse,(Gibbon,(Orang,(Gorilla,Chimp))));\n"}},
         {treeargs, "data.tree"},
         1,
         "Unable to proceed (sequences missing in tree)\n\n\nThe error is in tree 1 of the tree "
         "file 'data.tree': it lacks the sequence 'Human'.\n"},
        // Tree 3: a ";" in a comment and one in a branch length do not end a
        // tree.
        {"taxa missing in the third tree",
         {{"data.phy", DNA7},
          {"data.tree", "[tree 1;]" + TREE +
                            "(Bovine:0.1;,Mouse,(Gibbon,(Orang,(Gorilla,(Chimp,"
                            "Human)))));\n((Bovine,Mouse),Gibbon,Orang);\n"}},
         {treeargs, "data.tree"},
         1,
         "Unable to proceed (sequences missing in tree)\n\n\nThe error is in tree 3 of the tree "
         "file 'data.tree': it lacks the sequences 'Gorilla', 'Chimp', 'Human'.\n"},
        {"one sequence in a pair of brackets",
         {{"data.phy", DNA7},
          {"data.tree", "(Bovine,Mouse,(Gibbon,(Orang,(Gorilla,(Chimp),Human))));\n"}},
         {treeargs, "data.tree"},
         1,
         "Unable to proceed (only one OTU inside pair of brackets)\n\n\nThe error is in tree 1 of "
         "the tree file 'data.tree': the brackets hold only 'Chimp'.\n"},
        {"an unknown taxon in the tree",
         {{"data.phy", DNA7},
          {"data.tree", "(Bovine,Mouse,(Gibbon,(Orang,(Gorilla,(Chimp,Humen)))));\n"}},
         {treeargs, "data.tree"},
         1,
         "Unable to proceed (unknown sequence 'Humen' in tree)\n\n\nThe error is in tree 1 of the "
         "tree file 'data.tree'.\n"},
        {"a taxon twice in the tree",
         {{"data.phy", DNA7},
          {"data.tree", "(Bovine,Mouse,(Gibbon,(Orang,(Bovine,(Chimp,Human)))));\n"}},
         {treeargs, "data.tree"},
         1,
         "Unable to proceed (multiple occurence of sequence 'Bovine' in tree)"},
        {"a closing bracket too many",
         {{"data.phy", DNA7},
          {"data.tree", "(Bovine,Mouse,(Gibbon,(Orang,(Gorilla,(Chimp,Human))))));\n"}},
         {treeargs, "data.tree"},
         1,
         "Unable to proceed (brackets don't match in tree)"},
        {"a closing bracket too few",
         {{"data.phy", DNA7},
          {"data.tree", "(Bovine,Mouse,(Gibbon,(Orang,(Gorilla,(Chimp,Human))));\n"}},
         {treeargs, "data.tree"},
         1,
         "Unable to proceed (brackets don't match in tree)"},
        {"thousands of nested brackets",
         {{"data.phy", DNA7}, {"data.tree", std::string(5000, '(') + "Bovine;\n"}},
         {treeargs, "data.tree"},
         1,
         "Unable to proceed (brackets nested deeper than the number of sequences allows in tree)"},
        {"a negative branch length",
         {{"data.phy", DNA7},
          {"data.tree", "(Bovine:-0.1,Mouse,(Gibbon,(Orang,(Gorilla,(Chimp,Human)))));\n"}},
         {treeargs, "data.tree", "-usebranch"},
         1,
         "Unable to proceed (negative branch length '-0.1' in tree)\n\n\nThe error is in tree 1 "
         "of the tree file 'data.tree'.\n"},
        {"a branch length that is not a number",
         {{"data.phy", DNA7},
          {"data.tree", "(Bovine:0.1,Mouse:abc,(Gibbon,(Orang,(Gorilla,(Chimp,Human)))));\n"}},
         {treeargs, "data.tree", "-usebranch"},
         1,
         "Unable to proceed (branch length 'abc' in tree is not a number)"},
        {"a branch length of 400 digits beyond the range of numbers",
         {{"data.phy", DNA7},
          {"data.tree", "(Bovine:1" + std::string(400, '0') +
                            ",Mouse,(Gibbon,(Orang,(Gorilla,(Chimp,Human)))));\n"}},
         {treeargs, "data.tree", "-usebranch"},
         1,
         "Unable to proceed (branch length '1" + std::string(39, '0') +
             "...' in tree is not a number)"},
        {"a branch length of 400 digits after the point",
         {{"data.phy", DNA7},
          {"data.tree", "(Bovine:0." + std::string(400, '3') + TREELENGTHS.substr(11)}},
         {treeargs, "data.tree", "-usebranch", "-prefix=data.phy"},
         0,
         ""},
        {"an error in the second tree, with the site frequencies",
         {{"data.phy", DNA7},
          {"data.tree", TREE + "(Bovine,Mouse,(Gibbon,(Orang,(Gorilla,(Chimp,Humen)))));\n"}},
         {treeargs, "data.tree", "-wsitefreqs", "-wsl"},
         1,
         "Unable to proceed (unknown sequence 'Humen' in tree)\n\n\nThe error is in tree 2 of the "
         "tree file 'data.tree'.\n"},
        {"a tree file without a tree",
         {{"data.phy", DNA7}, {"data.tree", "Bovine Mouse Gibbon\n"}},
         {treeargs, "data.tree"},
         1,
         "Unable to proceed (no tree in input tree file)"},
        // The quartet file (-rqf), found by fuzzing: a missing quartet ended
        // the puzzling steps with an internal error, and so did a code that
        // stands for nothing.
        {"a quartet file with a missing quartet, without a subset matrix",
         {{"data.phy", DNA7},
          {"data.phy.allquart", readfile(datafile("fuzz/regressions/missing_quartet.allquart"))}},
         {"data.phy", "-rqf"},
         1,
         "Unable to proceed (1 of the quartets in quartet file data.phy.allquart are missing: a "
         "subset matrix (-rssm) must say which sequences belong together)"},
        {"a quartet file with missing quartets of two genes, without a subset matrix",
         {{"data.phy", DNA7},
          {"data.phy.allquart", readfile(datafile("fuzz/quartfile/dna7genes.allquart"))}},
         {"data.phy", "-rqf"},
         1,
         "Unable to proceed (16 of the quartets in quartet file data.phy.allquart are missing"},
        {"a quartet file with a code that stands for nothing",
         {{"data.phy", DNA7},
          {"data.phy.allquart", readfile(datafile("fuzz/regressions/invalid_code.allquart"))}},
         {"data.phy", "-rqf"},
         1,
         "Unable to proceed (invalid code 9 of quartet 0 in quartet file data.phy.allquart)"},
        // The parameter file.
        {"a negative GTR rate in the parameter file",
         {{"data.phy", DNA7}, {"answers", "m\nm\n1\n-1\ny\n"}},
         {"data.phy", "-param=answers"},
         0,
         ""},
    };
}

// The program as a user other than root: permissions then count.
std::string unprivileged(const TempDir &dir) {
    // Writes a small shell script that stands in for the program and returns its path. The script
    // passes its arguments on unchanged with "$@", and exec puts the program in place of the
    // shell, so the exit code or signal seen is the program's own. The quoting requires a program
    // path without a single quote.
    std::string wrapper = dir.file(".asnobody");
    writefile(wrapper, "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                           std::string(VORRAN_BIN) + "' \"$@\"\n");
    // The other user must be able to read and execute the script.
    chmod(wrapper.c_str(), 0755);
    // The other user must also be able to create files in the temporary directory. Otherwise rows
    // about a protected subfolder could fail for the wrong reason.
    chmod(dir.path.c_str(), 0777);
    return wrapper;
}

// Runs each row in a fresh directory: write the files, let prepare finish the setup, take a
// snapshot, run the program, then compare the directory with the snapshot. Failed EXPECT checks
// let the remaining rows run, while a failed ASSERT ends the whole test.
TEST(BadInputE2E, EveryCaseEndsWithItsMessageAndLeavesNoPartialResult) {
    // How printf writes a number that is not finite.
    const std::regex notfinite("(^|[^A-Za-z])-?(nan|inf)($|[^A-Za-z])");
    for (const BadInput &c : badinputs()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const auto &[name, content] : c.files) writefile(dir.file(name), content);
        std::vector<std::string> args = c.args;
        if (c.prepare) {
            std::vector<std::string> given = c.prepare(dir);
            // An empty list means that prepare only changed the directory, and the row's own
            // arguments stay in force.
            if (!given.empty()) args = given;
        }
        // Taken after prepare, so that links, folders and files made there count as input that the
        // run must leave alone.
        const std::map<std::string, std::string> before = filecontents(dir.path);
        std::string program = VORRAN_BIN;
        // Root is not held back by file modes, so rows that depend on them switch user. When the
        // tests run as an ordinary user the modes already apply, and changing to another user
        // would not be permitted.
        if (geteuid() == 0 && c.asnobody) program = unprivileged(dir);
        RunResult r = runvorran(dir, args, "y\n", program, 60);
        // An exit code, not a signal.
        EXPECT_EQ(r.exitcode, c.exitcode)
            << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0) << r.err;
        // Looked for separately because some sanitizer reports, such as those of undefined
        // behaviour, do not by themselves change the exit code.
        EXPECT_FALSE(contains(r.err, "Sanitizer") || contains(r.err, "runtime error")) << r.err;
        EXPECT_FALSE(contains(r.out, "HALT")) << r.out;
        const std::map<std::string, std::string> after = filecontents(dir.path);
        if (c.exitcode == 1) {
            EXPECT_TRUE(contains(r.out, c.message)) << r.out;
            // Every file as it was before, byte for byte, and nothing new.
            EXPECT_TRUE(after == before) << "the files of the directory changed";
            // The checks below concern finished runs; after an error there are no results to look
            // at.
            continue;
        }
        // The inputs are as they were.
        for (const auto &[name, content] : before) {
            // Has to be an ASSERT, since at() on the next line would throw for a missing name.
            ASSERT_TRUE(after.count(name)) << name;
            EXPECT_TRUE(after.at(name) == content) << name;
        }
        // No message means that no warning at all may appear. With a message only that text is
        // required, and further warnings are not ruled out.
        if (c.message.empty())
            EXPECT_FALSE(contains(r.err, "WARNING: ")) << r.err;
        else
            EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_TRUE(contains(r.out, "All results written to disk:")) << r.out;
        // The names are fixed, whatever alignment the row uses, which is why successful rows have
        // to end up with the prefix data.phy.
        for (const char *ext : {".vorran", ".dist", ".tree"}) {
            std::string name = std::string("data.phy") + ext;
            ASSERT_TRUE(after.count(name)) << name;
            // The pattern wants no letter directly before or after nan or inf, so "-nan" and
            // "inf," are caught while a word such as "infile" is not.
            EXPECT_FALSE(std::regex_search(after.at(name), notfinite)) << name;
        }
        // The minus sign is part of the search, so a tree file without a likelihood, or with one
        // that does not start with a minus, fails. The file is known to exist from the loop above.
        EXPECT_TRUE(contains(after.at("data.phy.tree"), "[ lh=-"));
    }
}

// Windows line ends (a carriage return before every newline) in the
// alignment, the tree file and the parameter file give the results of the
// same files with plain newlines.
TEST(BadInputE2E, CarriageReturnLineEndsReadLikePlainOnes) {
    // Expects text with plain newlines; one that already had a carriage return would get a second.
    auto crlf = [](const std::string &s) {
        std::string out;
        for (char ch : s) {
            if (ch == '\n') out += '\r';
            out += ch;
        }
        return out;
    };
    // First index: 0 for plain newlines, 1 for carriage returns. Second index: 0 for the tree
    // file, 1 for the distances, 2 for the report.
    std::string results[2][3];
    for (int windows = 0; windows < 2; windows++) {
        // Each round has its own directory, so the second run cannot meet results of the first,
        // and both can use the same file names. That matters because the report is compared as
        // text.
        TempDir dir;
        auto put = [&](const std::string &name, const std::string &text) {
            writefile(dir.file(name), windows ? crlf(text) : text);
        };
        put("data.phy", DNA7);
        // Two trees, one without and one with branch lengths, so that a line end is met both
        // between trees and after the last one.
        put("data.tree", TREE + TREELENGTHS);
        put("answers", "w\nz\ny\n");
        // The fixed seed makes the random choices the same in both runs; otherwise the results
        // could differ for reasons that have nothing to do with line ends.
        RunResult r = runvorran(
            dir, {"data.phy", "data.tree", "-param=answers", "-randseed=4", "-prefix=out"}, nullptr,
            VORRAN_BIN, 120);
        // Stops here on failure, because the output files read next might not exist.
        ASSERT_EQ(r.exitcode, 0) << r.out << r.err;
        results[windows][0] = readfile(dir.file("out.tree"));
        results[windows][1] = readfile(dir.file("out.dist"));
        // Only the part before the time stamp is kept, since the time differs between runs. If
        // that heading were absent, find would give npos and the whole report would be compared.
        std::string report = readfile(dir.file("out.vorran"));
        // Without the time stamp at the end of the report.
        results[windows][2] = report.substr(0, report.find("TIME STAMP"));
    }
    // The index printed on failure tells which of the three files differs.
    for (int k = 0; k < 3; k++) EXPECT_EQ(results[1][k], results[0][k]) << k;
    // Equality alone would also hold if both runs had ignored the parameter file. This line in the
    // report shows that its answers took effect in the plain run, and by the comparison above in
    // the other one too.
    EXPECT_TRUE(contains(results[0][2], "Gamma distribution parameter alpha"));
}

} // namespace
