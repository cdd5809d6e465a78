// file_list.h - the driver's command-line checks and the list of matching files.
//
// TakeSpecification turns the command tail into the file specification and its directory
// prefix, or says which refusal the argument earns; ListFiles counts and lists the files
// that the specification matches. RunTolva turns the outcomes into the tone, the message
// and the exit code; keeping them apart lets the checks and the listing be run, and
// tested, without ending the program.
#pragma once

#include <vector>

#include "runtime/runtime.h"

namespace driver {

// ============================================================================================
// The file specification
// ============================================================================================

// What the first word of the command tail is good for.
enum class Argument {
    Usage,         // empty, or its first character is "/": the usage line
    InvalidDrive,  // a letter and ":" naming a drive that DOS does not accept
    Accepted,      // a file specification, completed with a drive and split into a prefix
};

struct Specification {
    Argument argument = Argument::Usage;
    runtime::Text fileSpec;  // upper case; with a drive in front and no trailing blanks when Accepted
    runtime::Text prefix;    // up to and including the last "\" or "/"; empty when there is none
};

// Steps of the command line: the first word of `commandTail` (NextToken with
// `delimiters`), upper-cased; refused for the usage line or an invalid drive; otherwise
// given the current drive in front when its second character is not ":", split at its
// last "\" or "/" into the directory prefix, and stripped of trailing blanks. "/" ends
// the prefix as "\" does: both separate the components of a DOS path on this host. A
// drive without a separator ("C:*.TXT") leaves the prefix empty: the names are then
// reached in the current directory, which on the one-drive host is the drive's own.
Specification TakeSpecification(const runtime::Text& commandTail, const runtime::Text& delimiters);

// ============================================================================================
// The name list
// ============================================================================================

inline constexpr int kNameEntryLength = 12;  // a listed name, padded with blanks

// The name list of `fileSpec`: entry 0 the specification, entries 1 to the count of
// matching files (DosCountFiles) each one name as DosReadNames writes it, in directory
// order, padded with blanks to 12 characters. An entry that DosReadNames did not reach
// (fewer files at listing time than at counting time) stays 12 blanks. No match gives
// the list of entry 0 alone; more than 16383 matches are run-time error 9. Faithful: entry
// 0, the padding and the limit are the DOS program's list.
std::vector<runtime::Text> ListFiles(const runtime::Text& fileSpec);

// Whether a listed entry holds no name (DosReadNames did not reach it).
bool IsBlankEntry(const runtime::Text& entry);

}  // namespace driver
