// runtime.h - the run-time services: start and end of the program, console lines, texts,
// the failure report, and the numbered file channels.
//
// Unlike the toolbox, a run-time service never reports a failure to its caller: it
// raises a run-time error, which prints the one-line failure report
//     <message> in module <MODULE  > at address XXXX:XXXX
// and ends the program at once with exit code 255, from whatever depth it was raised
// (inside the compressor's callbacks included). Nothing is unwound and no caller resumes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error_number.h"

namespace runtime {

// ============================================================================================
// Texts
// ============================================================================================

// A text: 0 to 32767 bytes of any value, carrying its length.
using Text = std::string;
inline constexpr size_t kMaxTextLength = 32767;

Text Join(const Text& left, const Text& right);     // error 5 beyond 32767 bytes, 14 out of memory
Text Mid(const Text& text, int start, int length);  // 1-based; error 5 for start < 1 or length < 0
Text Upper(const Text& text);                       // a to z only
Text TrimRight(const Text& text);                   // trailing blanks (32) removed
Text Blanks(int count);                             // `count` blanks; error 5 when negative

// A name list of entries 0 to `count`, each empty: error 9 for more than 16383 names (or a
// negative count), error 7 when there is no memory for it.
inline constexpr int32_t kMaxNameCount = 16383;
std::vector<Text> MakeNameList(int32_t count);

// ============================================================================================
// Start and end
// ============================================================================================

// The start sequence: DOS version check, break and critical-error vectors, screen,
// memory, console state, Ctrl-C checking off. Returns when the driver is to run; ends the
// process itself on the start-up failures.
void StartProgram(int argc, char** argv);

// The command tail as the program reads it: up to the first CR or NUL, leading blanks
// removed, letters a to z upper-cased.
Text CommandTail();

// The end sequence with the exit code unchanged (0 in a normal run) or set to code's low
// 8 bits. Does not return.
[[noreturn]] void EndProgram();
[[noreturn]] void EndProgram(int code);

// The failure report for error `number` (1 to 255) and the end with exit code 255.
// The location printed is that of the call into the run-time service that failed.
[[noreturn]] void RaiseError(ErrorNumber number);

// The module whose code is running, 8 characters padded with blanks ("TOLVA   "), as the
// failure report names it. Gives the previous name, for the caller to put back.
// Faithful: the padding shows in the report ("TOLVA    at address").
const char* SetModule(const char* name);
inline constexpr const char* kModuleTolva = "TOLVA   ";
inline constexpr const char* kModuleUnique = "UNIQUE  ";

// Called by the end sequence after a run-time error, after the channels are closed and
// before the process ends: the program's chance to put back what a failure would
// otherwise leave changed. It runs with the failure report already printed. A run-time
// error inside it prints no second report and calls it again: it must take each of its
// steps at most once, marking a step taken before it tries it.
void SetFailureCleanup(void (*cleanup)());

// While termination is held (the program is changing files it must put back), a SIGTERM,
// SIGHUP or any other signal that the platform takes as a request to end does not end the process at once: it is acted
// on at the next PollTermination, which the run-time services also make as they start a console or channel operation.
// Acting on it closes the channels, runs the failure cleanup, puts back the start state
// and ends the process by that signal. Releasing the hold acts on a signal that came
// meanwhile. Without the hold such a signal ends the process at once.
void HoldTermination(bool hold);
void PollTermination();

// ============================================================================================
// Console
// ============================================================================================

// The text and a line end on the console: on the screen through the BIOS, redirected as
// the bytes and CR LF. Write failures are ignored.
void PrintLine(const Text& text);

// ============================================================================================
// File channels
// ============================================================================================

// The bytes that a channel holds between the program and DOS: what an output channel
// gathers for one DOS write, and what a binary channel on a disk file reads ahead with
// one DOS read. One DOS request moves at most 65535 bytes.
inline constexpr uint16_t kChannelBufferSize = 32768;

enum class ChannelMode {
    Binary,  // read and write at the channel's position; a missing file is created empty
    Output,  // sequential output through the channel's buffer; the file is emptied first
    // Sequential output into a file that must not exist yet: created with create-new
    // semantics (DOS 5Bh, platform::CreateNewFile); an existing name raises 58 "File
    // already exists".
    OutputNew,
};

void OpenChannel(const Text& name, int channel, ChannelMode mode);
// Opens `name` on `channel` as OutputNew does, except that a name that is taken already
// (by an entry of any kind) is an answer, not an error: false, with nothing opened or
// changed. `created` becomes true the moment the new file exists, before anything else of
// the open can fail, so that a caller's clean-up covers the file from then on.
bool OpenNewChannel(const Text& name, int channel, bool& created);
// Reads `count` bytes at the channel's position; what the file does not have is zeros.
void ReadBlock(int channel, uint8_t* buffer, int count);
// Appends the bytes unchanged, then CR LF when `endLine`; a whole chunk costs no more
// than a byte.
void PrintToChannel(int channel, std::string_view text, bool endLine);
int64_t ChannelLength(int channel);
void CloseChannel(int channel);  // a channel that is not open is passed over
void CloseAllChannels();
// The DOS handle of an open channel, -1 for a channel that is not open; raises nothing.
int ChannelHandle(int channel);

}  // namespace runtime
