// tolva.cpp - RunTolva, the TOLVA module's main program.
//
// Start-up, the argument's checks, the name list and the per-file loop, in that order.
// Each refusal sounds the tone, prints its one line and ends the program before any
// file is touched. The loop passes over name-list entries that DosReadNames did not
// reach (files gone between the count and the listing), so that no step runs on a name
// that is only blanks.
#include "driver/driver.h"

#include "driver/ahead.h"
#include "driver/file_list.h"
#include "driver/pack_file.h"
#include "driver/settings.h"
#include "driver/tolva.h"
#include "runtime/runtime.h"
#include "toolbox/toolbox.h"

namespace driver {

// ============================================================================================
// Program-wide variables
// ============================================================================================

int16_t gDictionarySize = 0;
int16_t gLiteralMode = 0;
runtime::Text gVersion;
runtime::Text gDelimiters;
runtime::Text gScrambleKey;
runtime::Text gFileSpecification;
runtime::Text gDirectoryPrefix;
std::vector<runtime::Text> gNameList;

namespace {

// ============================================================================================
// Console texts and the refusal tone
// ============================================================================================

const runtime::Text kBanner = "TOLVA - Varnel Software Distribution System";
const runtime::Text kCopyright = "Copyright (C) Varnel Software. All rights reserved.";
const runtime::Text kUsage = "Usage: TOLVA filespec";
const runtime::Text kInvalidDrive = "Invalid drive specified.";
const runtime::Text kNoFiles = "No files matching specification.";

constexpr int16_t kToneFrequency = 600;  // hertz
constexpr int16_t kToneDuration = 1;     // timer ticks
constexpr int kRefusalExitCode = 1;

void PrintBanner() {
    runtime::PrintLine({});
    runtime::PrintLine(runtime::Join(kBanner, gVersion));
    runtime::PrintLine(kCopyright);
    runtime::PrintLine({});
}

// The tone, then the line; the usage line keeps the exit code (0), the others give 1.
[[noreturn]] void Refuse(const runtime::Text& message) {
    toolbox::SpeakerTone(kToneFrequency, kToneDuration);
    runtime::PrintLine(message);
    runtime::EndProgram(kRefusalExitCode);
}

[[noreturn]] void ShowUsage() {
    toolbox::SpeakerTone(kToneFrequency, kToneDuration);
    runtime::PrintLine(kUsage);
    runtime::EndProgram();
}

}  // namespace

// ============================================================================================
// Packing
// ============================================================================================

int32_t PackListedFiles(const std::vector<runtime::Text>& names, const runtime::Text& prefix, int aheadWorkers) {
    StartAhead(names, prefix, aheadWorkers);
    int32_t packed = 0;
    for (size_t i = 1; i < names.size(); ++i) {
        if (IsBlankEntry(names[i])) continue;
        BeginTurn(i);
        PackFile(runtime::Join(prefix, names[i]));
        ++packed;
    }
    StopAhead();
    EndPacking();
    return packed;
}

// ============================================================================================
// RunTolva
// ============================================================================================

void RunTolva() {
    runtime::SetModule(runtime::kModuleTolva);
    gDictionarySize = kDictionarySize;
    gLiteralMode = kLiteralMode;
    gVersion = kVersion;
    PrintBanner();
    gDelimiters = kDelimiters;
    gScrambleKey = settings::kScrambleKey;

    const Specification spec = TakeSpecification(runtime::CommandTail(), gDelimiters);
    gFileSpecification = spec.fileSpec;
    switch (spec.argument) {
        case Argument::Usage: ShowUsage();
        case Argument::InvalidDrive: Refuse(kInvalidDrive);
        case Argument::Accepted: break;
    }
    gDirectoryPrefix = spec.prefix;

    gNameList = ListFiles(gFileSpecification);
    if (gNameList.size() <= 1) Refuse(kNoFiles);

    PackListedFiles(gNameList, gDirectoryPrefix, AheadWorkerCount());
    runtime::EndProgram();
}

}  // namespace driver
