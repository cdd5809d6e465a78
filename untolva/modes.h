// modes.h - the work of each mode over the files named on the command line. Each gives
// its faults to the report and goes on with the next file.
#pragma once

#include <string>

#include "explode/explode.h"
#include "untolva/command_line.h"
#include "untolva/packed_file.h"
#include "untolva/report.h"

namespace untolva {

struct Context {
    const Options& options;
    explode::WorkingKey key;
    Report& report;
};

void ExtractFiles(Context& context);
void ListFiles(Context& context);
void TestFiles(Context& context);
void CompareFiles(Context& context);
void PipeFile(Context& context);
void RestoreSource(Context& context);
// -r by crash records (recovery.cpp), and whether the arguments are the other form of -r,
// SOURCE PARTIAL.VRN: exactly two files, the second a packed file by its name.
void RestoreByRecords(Context& context);
bool IsPartialFileForm(const Options& options);

// Opens a packed file for reading; -1 after reporting why it cannot be read.
int OpenPacked(const std::string& path, Report& report);

// Reports the fault of a reading that was not Good (nothing for a stopped sink, whose
// owner reports its own failure).
void ReportReading(const std::string& path, const Reading& reading, Report& report);

// Whether standard error is a terminal, for the progress line.
bool ErrorIsTerminal();

}  // namespace untolva
