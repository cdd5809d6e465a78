// command_line.cpp - untolva's arguments: one mode, its switches, the key settings and
// the files. Short switches may be grouped (-qf), -d takes the next word or the rest of
// its own ("-dOUT"), and "--" ends the switches.
#include "untolva/command_line.h"

#include <cstddef>

#include "explode/explode.h"

namespace untolva {

// Three forms, one to a line: reading packed files, restoring by record, and restoring from a
// partial file. The parser doesn't tell the last two apart; both give Mode::Restore with the words
// left in files.
const char* const kUsageLine =
    "usage: untolva [-l|-t|-c|-p] [-d DIR] [-f] [-q] [--key DIGITS] [--mask HEX] FILE...\n"
    "       untolva -r [--forget] [RECORD|SOURCE...]\n"
    "       untolva -r SOURCE PARTIAL.VRN\n";

// Nothing ties this text to the parser, so a switch added to ParseCommandLine must be written in
// here and in kUsageLine by hand.
const char* const kHelpText =
    "Reads packed files N.VRN made by tolva.\n"
    "\n"
    "  (no mode)  extract each file's source, under the name in its trailer, into DIR\n"
    "  -l         list: packed file, source name, original and packed size, ratio\n"
    "  -t         test each file in full and name its first fault\n"
    "  -c         compare each file with the source its trailer names\n"
    "  -p         write the source of one packed file to standard output\n"
    "  -r         restore every source named by a crash record (TOLVAnnn.TCR) in the\n"
    "             current folder, or by the records named, or by the records of the\n"
    "             sources named (found beside them or in the current folder)\n"
    "  -r --forget RECORD...\n"
    "             let the records go without touching their sources\n"
    "  -r SOURCE PARTIAL.VRN\n"
    "             restore a source left scrambled by a run that was killed, when the\n"
    "             incomplete packed file shows exactly how it stands\n"
    "  -d DIR     extract into DIR (default: the current directory)\n"
    "  -f         replace an existing file when extracting\n"
    "  -q         print only faults\n"
    "  --key DIGITS  the scramble key, 8 decimal digits (default: the build's)\n"
    "  --mask HEX    the key mask, 6 bytes in hexadecimal (default: the build's)\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 when every file was fine, 1 when any was bad, differed, was refused\n"
    "or not found, 2 for a usage error.\n";

// One pass over the words fills the options and stops at the first fault; rules that join several
// switches wait until the pass is over, so switches and files may come in any order. On an error
// the options hold whatever was read before it, so check error first.
Parsed ParseCommandLine(const std::vector<std::string>& arguments) {
    Parsed parsed;
    Options& options = parsed.options;
    // These tell a given value from a default: "-d ." leaves directory unchanged but still counts
    // as given.
    bool modeGiven = false;
    bool directoryGiven = false;
    auto fail = [&](std::string why) {
        parsed.error = std::move(why);
        return parsed;
    };
    // Repeating a mode is harmless, so "-l -l" passes while "-lt" is refused.
    auto setMode = [&](Mode mode) {
        if (modeGiven && options.mode != mode) return false;
        options.mode = mode;
        modeGiven = true;
        return true;
    };

    bool switches = true;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // A lone "-" and an empty word count as files, as does every word after "--".
        if (!switches || word.size() < 2 || word[0] != '-') {
            options.files.push_back(word);
            continue;
        }
        if (word == "--") {
            switches = false;
            continue;
        }
        if (word[1] == '-') {
            // Returns past setMode and the closing checks, so "-l --help" gives help. A fault in
            // an earlier word still wins.
            if (word == "--help") {
                options.mode = Mode::Help;
                return parsed;
            }
            if (word == "--version") {
                options.mode = Mode::Version;
                return parsed;
            }
            if (word == "--forget") {
                options.forget = true;
                continue;
            }
            if (word == "--key" || word == "--mask") {
                if (i + 1 >= arguments.size()) return fail(word + " needs a value");
                // The next word is taken whatever it looks like, even with a leading dash, and the
                // increment keeps it from being read again as a switch or file.
                const std::string& value = arguments[++i];
                if (word == "--key") {
                    options.key = explode::ParseScrambleKey(value);
                    if (!options.key) return fail("--key takes 8 decimal digits");
                } else {
                    options.mask = explode::ParseKeyMask(value);
                    if (!options.mask) return fail("--mask takes 6 bytes in hexadecimal");
                }
                continue;
            }
            return fail("unknown option " + word);
        }
        for (size_t at = 1; at < word.size(); ++at) {
            const char letter = word[at];
            switch (letter) {
                case 'l':
                case 't':
                case 'c':
                case 'p':
                case 'r': {
                    const Mode mode = letter == 'l'   ? Mode::List
                                      : letter == 't' ? Mode::Test
                                      : letter == 'c' ? Mode::Compare
                                      : letter == 'p' ? Mode::Pipe
                                                      : Mode::Restore;
                    if (!setMode(mode)) return fail("only one of -l, -t, -c, -p and -r");
                    break;
                }
                case 'f': options.force = true; break;
                case 'q': options.quiet = true; break;
                case 'd': {
                    // For "-qdOUT", at is 2 and the value is "OUT"; in "-dq" the q is a directory,
                    // not the quiet switch. When d ends the word, substr gives an empty string and
                    // the next word is used.
                    std::string value = word.substr(at + 1);
                    if (value.empty()) {
                        if (i + 1 >= arguments.size()) return fail("-d needs a directory");
                        value = arguments[++i];
                    }
                    // Catches an empty next word, as in -d "".
                    if (value.empty()) return fail("-d needs a directory");
                    options.directory = value;
                    directoryGiven = true;
                    // Ends the letter loop; otherwise the directory's own letters would be read as
                    // switches.
                    at = word.size();
                    break;
                }
                default: return fail(std::string("unknown option -") + letter);
            }
        }
    }

    if (options.mode != Mode::Extract && (directoryGiven || options.force)) {
        return fail("-d and -f go with extraction only");
    }
    if (options.forget && options.mode != Mode::Restore) return fail("--forget goes with -r only");
    // Must come before the Restore return below, which accepts an empty file list.
    if (options.forget && options.files.empty()) return fail("--forget needs the records to let go");
    if (options.mode == Mode::Restore) return parsed;  // no file: the current folder's records
    // Also catches -p with no file, so the last check serves the extract, list, test and compare
    // modes.
    if (options.mode == Mode::Pipe && options.files.size() != 1) return fail("-p takes one packed file");
    if (options.files.empty()) return fail("no packed file named");
    return parsed;
}

}  // namespace untolva
