// toolbox.h - the DOS toolbox: small routines over DOS and BIOS services that share one
// error state.
//
// A toolbox routine never ends the program and never shows a message: it reports failure
// through its result and through the error state, a single error number that the caller
// reads with DosErrorFlag and DosErrorCode. The numbers are those of the run-time
// message table (53 "File not found", 61 "Disk full", 64 "Bad file name", ...).
//
// Truth values are -1 (true) and 0 (false). A routine that yields a handle or a size
// yields -1 for failure; one that yields a count or a yes/no answer yields 0.
//
// The directory and file routines run in a frame: for the length of the call the
// toolbox's own critical-error handler holds interrupt 24h, and a critical error ends
// the routine at once with its failure result and the error number of the critical
// error, making no further DOS request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error_number.h"
#include "platform/platform.h"

namespace toolbox {

// The toolbox's yes and no; callers test for exactly kTrue.
inline constexpr int16_t kTrue = -1;
inline constexpr int16_t kFalse = 0;

// ============================================================================================
// Error state
// ============================================================================================

int16_t DosErrorFlag();                // -1 when the error state is not kNone, else 0
ErrorNumber DosErrorCode();            // the error state's number
void DosSetError(ErrorNumber number);  // sets it to `number` as it stands, in range or not
// The run-time error that a file channel raises for the failure that set the error state,
// kNone after a success. The two differ where their DOS program's did: a source that
// another program holds is 86 in the error state and 70 "Permission denied" on a channel.
ErrorNumber DosChannelError();

// ============================================================================================
// Directory, drive and timer routines
// ============================================================================================

// -1 when at least one file (not a directory or volume label) matches `spec`, else 0.
int16_t DosExists(const std::string& spec);
// The number of files that match `spec`; 0 when none does or the search fails. The count
// is not cut to 16 bits: a caller that keeps it in a smaller field must check it.
int32_t DosCountFiles(const std::string& spec);
// Writes the names that match names[0] into names[1], names[2], ... in directory order,
// each into the first 12 bytes of its element, padded with blanks. Stops at the last
// element of the array however many files match.
void DosReadNames(std::vector<std::string>& names);
// The first number from `from` (0 when negative) on for which DosExists would answer no
// both for the number and for the number followed by the extension of `spec` (a
// directory, then "*" and an optional extension: "C:\OUT\*.VRN"). A failing search
// sets the error state and gives `from`, as a failing DosExists ends a search there.
int32_t DosFirstFreeNumber(const std::string& spec, int32_t from);

int16_t DosGetDrive();                            // character code of the current drive (65 = A)
int16_t DosDriveValid(const std::string& drive);  // -1 when the drive can be made current

uint16_t PeekWord(int16_t segment, int16_t offset);     // a word of real-mode memory
void SpeakerTone(int16_t frequency, int16_t duration);  // duration in timer ticks
void WaitTicks(int16_t count);

// ============================================================================================
// Binary file routines
// ============================================================================================

// Opens an existing file for reading and writing. `handle` receives the DOS handle, or -1
// on failure; the same value is the result.
int16_t DosOpen(const std::string& name, int16_t& handle);
// DosOpen with the sharing mode deny read/write: while the handle is open, no other
// open in that mode of the same file succeeds, in this run or another, and a file that
// another program holds a lock on is refused too. Such an open fails with error 86
// (sharing violation).
int16_t DosOpenExclusive(const std::string& name, int16_t& handle);
void DosClose(int16_t handle);
// Reads buffer.size() bytes at the current position into the buffer's bytes; a short read
// sets error 62 and leaves the rest of the buffer as it was.
void DosRead(int16_t handle, std::string& buffer);
// Writes all of the buffer's bytes at the current position; a short write sets error 61.
void DosWrite(int16_t handle, const std::string& buffer);
void DosSeek(int16_t handle, int64_t position);  // from the start of the file
int64_t DosFileSize(int16_t handle);             // -1 on failure; the position is kept

// ============================================================================================
// Keeping files as they were
// ============================================================================================

// The file's modification time in nanoseconds since the epoch, into `nanoseconds`; -1 on
// success, 0 on failure (the variable is then unchanged).
int16_t DosGetFileTime(int16_t handle, int64_t& nanoseconds);
void DosSetFileTime(int16_t handle, int64_t nanoseconds);
void DosDelete(const std::string& name);  // removes a file by name

// -1 when both handles are open on one file (the same file of the host, whatever names
// lead to it now), else 0; a handle that is not open also sets the error state.
int16_t DosSameFile(int16_t first, int16_t second);

// The first hole (a range that holds no data on the disk and reads as zeros) at or after
// `from`: -1 with its start and length, or 0 when the file has none there (or the host
// cannot tell; a failure also sets the error state).
int16_t DosFindHole(int16_t handle, int64_t from, int64_t& start, int64_t& length);
// Makes the range a hole again: it reads as zeros and the file keeps its size. Where the
// host cannot, the error state is set and the bytes are as they were.
void DosPunchHole(int16_t handle, int64_t offset, int64_t length);

// ============================================================================================
// Crash records
// ============================================================================================

// The crash record's format is the platform's, defined once there (docs/crash-record.md);
// the toolbox hands it on to the driver.
using platform::HostFileFacts;
using platform::IsRecordName;
using platform::kMostRecordNumber;
using platform::kRecordPieceBytes;
using platform::PieceFlip;
using platform::PieceState;
using platform::ReadRecord;
using platform::ReadRecordHoles;
using platform::ReadRecordPieces;
using platform::RecordChecksum;
using platform::RecordFacts;
using platform::RecordHole;
using platform::RecordLayout;
using platform::RecordName;
using platform::RecordPieceCount;
using platform::RecordPieceSplit;
using platform::RecordSource;
using platform::RecordWriter;
using platform::SettlePiece;

// Creates `name` as a new empty file, never replacing one, open for reading and writing.
// `handle` receives the handle, or -1 on failure; the same value is the result. A name
// that is taken sets error 58 (file already exists); no room for a new entry, 67.
int16_t DosCreateNew(const std::string& name, int16_t& handle);
// Cuts the file open on `handle` to nothing: its position is 0 and it holds no byte.
void DosEmpty(int16_t handle);
// Commits the file's data and times to the disk.
void DosCommit(int16_t handle);
// Commits the folder that holds the entry `name`.
void DosCommitFolder(const std::string& name);
// Takes the exclusive lock of the file open on `handle`: -1, or 0 when another open
// holds it (error 86, sharing violation).
int16_t DosLock(int16_t handle);
// The host's facts of the file open on `handle`: -1, or 0 on failure.
int16_t DosDescribe(int16_t handle, HostFileFacts& facts);
// The full host path that the name leads to: -1, or 0 on failure.
int16_t DosHostPath(const std::string& name, std::string& path);

// ============================================================================================
// Host routines for work done ahead
// ============================================================================================

// The thread-safe host routines of the threads that pack later files ahead of their turn
// (platform.h says what each does). They share no error state with the routines above.
using platform::AheadClose;
using platform::AheadLength;
using platform::AheadOpen;
using platform::AheadReadAt;
using platform::AheadSpool;
using platform::AheadWriteAt;
using platform::DescriptorLimit;
using platform::OfferNewFile;
using platform::OfferTaken;
using platform::SetSpaceRelief;
using platform::StartQuietThread;
using platform::UsableProcessors;

}  // namespace toolbox
