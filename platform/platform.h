// platform.h - the DOS, BIOS and PC hardware that TOLVA runs on, provided on a POSIX host.
//
// The toolbox and the run-time services were written against MS-DOS interrupt 21h, the
// PC BIOS and the PC's timer and speaker ports. This layer gives them those services on
// Linux and other POSIX hosts: one drive C: over the host's "/", DOS 8.3 names (with
// short aliases for host names that are not valid 8.3 names), a DOS handle table, the
// interrupt vectors 23h and 24h, the BIOS tick count, the console and the keyboard.
//
// Every int 21h request is one function here. It answers the way DOS does: a carry flag
// (`failed`) and the value of AX, which is the result on success and the DOS error code
// on failure. Nothing here throws and nothing ends the program except ExitProcess (4Ch)
// and a critical-error handler's "terminate" answer.
//
// Host failures become DOS answers: error codes 2, 3, 4, 5, 6 and 31, a short write for a
// full disk, and critical errors (interrupt 24h) for a write-protected disk and for I/O
// errors. Tests reach the paths that a healthy host never shows through platform/seam.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/error_number.h"

namespace platform {

// ============================================================================================
// Answers of DOS requests
// ============================================================================================

// The answer of an int 21h request: the carry flag and AX.
struct DosAnswer {
    bool failed = false;  // carry set: value is a DOS error code
    uint16_t value = 0;   // AX: the request's result, or the error code when failed
};

// A position or size of a file, 64 bits wide so that files of 2 GiB and more work like any
// other; below 2 GiB it is the value that DOS's 32-bit fields would hold.
struct DosPosition {
    bool failed = false;  // carry set: error is a DOS error code
    uint16_t error = 0;
    int64_t position = 0;
};

// DOS error codes that the platform produces (DOS's published numbering).
enum DosError : uint16_t {
    kErrorInvalidFunction = 1,
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorTooManyOpenFiles = 4,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorInsufficientMemory = 8,
    kErrorInvalidAccessCode = 12,
    kErrorInvalidDrive = 15,
    kErrorNoMoreFiles = 18,
    kErrorGeneralFailure = 31,
    kErrorSharingViolation = 32,
    kErrorLockViolation = 33,
    kErrorFileExists = 80,
    kErrorFailOnInt24 = 83,
};

// ============================================================================================
// What DOS's answers mean to the program (dos_answers.cpp)
// ============================================================================================

// The error numbers that one DOS answer gives: in the toolbox's error state, where a
// failure is kept and the program carries on, and as the run-time error with which a file
// channel ends the run, on a disk file and on a character device. The two sides read
// some answers differently (a sharing violation is 86 to the toolbox and 70 "Permission
// denied" to a channel); both read them from here.
struct AnswerMeaning {
    ErrorNumber toolbox;
    ErrorNumber channel;
    ErrorNumber device;
};

// A request refused with DOS error code `code`; 33 and above share the last row. The
// channel columns are those of a refused open or create of a binary channel.
const AnswerMeaning& RefusalMeaning(uint16_t code);

// A channel's read, write, move or close that DOS refused, whatever the code, unless the
// extended error reports a violation (ConditionMeaning of ViolationCondition).
const AnswerMeaning& TransferRefusalMeaning();

// The conditions that the toolbox detects itself. Faithful: each has the code of a DOS
// error whose row gives the toolbox the condition's number (19 is "Bad file name").
enum class ToolboxCondition : uint16_t {
    kNoError = 0,
    kBadHandle = 6,          // a handle that the toolbox refuses itself
    kBadName = 19,           // a file name empty or longer than 64 bytes
    kShortWrite = 21,        // DOS wrote fewer bytes than asked: the disk is full
    kShortRead = 23,         // DOS read fewer bytes than asked: the file is shorter
    kBadBuffer = 27,         // an empty buffer, or a name element shorter than 12 bytes
    kLockViolation = 30,     // the extended error reports a lock violation
    kSharingViolation = 31,  // the extended error reports a sharing violation
};
const AnswerMeaning& ConditionMeaning(ToolboxCondition condition);

// A critical error by the code that DOS passes to interrupt 24h; 13 and above share the
// last row.
const AnswerMeaning& CriticalMeaning(uint8_t code);

// Whether an extended error code (59h) is a sharing (32) or lock violation (33), and the
// condition that stands for it.
bool IsViolation(uint16_t extendedCode);
ToolboxCondition ViolationCondition(uint16_t extendedCode);

// ============================================================================================
// Start of the process
// ============================================================================================

// Takes over the process: opens /dev/null on a standard descriptor (0, 1, 2) that is
// closed, so that no file ever becomes a console handle; records the command line (the
// command tail); maps the host's working directory to the current directory of C:; and
// sets the signal dispositions: SIGINT, SIGQUIT, SIGPIPE and SIGXFSZ change nothing, and
// every other signal that would end the process and can be caught (SIGTERM, SIGHUP,
// SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR, SIGSTKFLT, SIGIO, the
// real-time signals) is a terminating signal, recorded for TakeTerminationSignal. Job
// control and the signals of a fault keep their default actions. Called once, first
// thing in main.
void PlatformStart(int argc, char** argv);

// The command tail as DOS puts it in the program segment prefix at 81h: the program's
// arguments joined with single blanks, at most 126 bytes, followed by CR (13).
// `length` receives the byte count before the CR (the byte at 80h).
const uint8_t* CommandTail(uint8_t& length);

// While termination is held, a terminating signal is only recorded, for the program to
// take between its steps; while it is not (as at start), such a signal ends the process
// at once by its default action. A request that waits on a standard stream (a full pipe,
// a terminal, the key wait) gives up once such a signal is recorded, and no request is
// restarted after one without a look at the record: the program gets back to take it.
void HoldTermination(bool hold);

// The number of a terminating signal that arrived while termination was held and has not
// been taken yet, else 0. Taking it clears it. Cheap enough to poll per byte.
int TakeTerminationSignal();

// Ends the process by that signal, with the default action (used after the clean-up that
// a terminating signal asked for).
[[noreturn]] void EndBySignal(int signal);

// ============================================================================================
// Interrupt vectors 23h (break) and 24h (critical error)
// ============================================================================================

// What DOS hands a critical-error handler (AH, AL and DI's low byte).
struct CriticalError {
    uint8_t code = 0;      // 0 write-protected, 1 unknown unit, 2 not ready, ... 12 general failure
    bool isDisk = true;    // AH bit 7 clear: a disk; set: a character device
    bool isWrite = false;  // AH bit 0: the failed operation was a write
    uint8_t drive = 2;     // AL: drive number for a disk error, 0 = A
};

// The handler's answer (AL on return).
enum class CriticalAction : uint8_t {
    Ignore = 0,     // DOS completes the request as if it had succeeded (nothing transferred)
    Retry = 1,      // DOS makes the request again
    Terminate = 2,  // DOS ends the program (exit code 255 here)
    Fail = 3,       // the request fails with error 83
};

using CriticalHandler = CriticalAction (*)(const CriticalError& error);
using BreakHandler = void (*)();

// A far pointer in a vector. Only the member that belongs to the vector's number is used.
struct InterruptVector {
    CriticalHandler critical = nullptr;  // interrupt 24h
    BreakHandler brk = nullptr;          // interrupt 23h
    friend bool operator==(const InterruptVector&, const InterruptVector&) = default;
};

inline constexpr uint8_t kBreakInterrupt = 0x23;
inline constexpr uint8_t kCriticalErrorInterrupt = 0x24;

InterruptVector GetVector(uint8_t number);               // 35h
void SetVector(uint8_t number, InterruptVector vector);  // 25h

// ============================================================================================
// DOS: version, break flag, memory, process end
// ============================================================================================

struct DosVersion {
    uint8_t major = 5;
    uint8_t minor = 0;
};
DosVersion GetVersion();  // 30h: 5.00 on the host

bool GetBreakFlag();         // 33h AL=0
void SetBreakFlag(bool on);  // 33h AL=1

// 4Ah: resize the program's memory block to `paragraphs`. Always granted on the host
// unless a test scripts otherwise; a request that cannot be granted fails with 8 and
// `largest` (BX) receives the largest size possible; 7 means the memory chain is damaged.
DosAnswer ResizeMemory(uint16_t paragraphs, uint16_t& largest);

[[noreturn]] void ExitProcess(uint8_t code);  // 4Ch

// ============================================================================================
// DOS: console and keyboard
// ============================================================================================

void DirectConsoleOutput(uint8_t ch);  // 06h with DL != FFh: the byte to standard output

// 0Ch: discards the keyboard's type-ahead, then runs `function` (07h: read one key
// without echo, waiting for it; 00h: nothing more). Gives the key for 07h.
uint8_t FlushKeyboardAndRead(uint8_t function);

// ============================================================================================
// DOS: drives and directories
// ============================================================================================

void ResetDisk();                    // 0Dh
uint8_t SelectDrive(uint8_t drive);  // 0Eh: 0 = A; gives the number of drives. Only C: is accepted.
uint8_t GetCurrentDrive();           // 19h: 0 = A; always 2 (C:)
// 36h: free space. value = sectors per cluster, or FFFFh for an invalid drive. 0 = the
// default drive, 1 = A.
DosAnswer GetFreeSpace(uint8_t drive);
// 47h: the current directory of `drive` (0 = default, 1 = A) as DOS names without the
// drive and the leading "\" ("SRV\DIST"; empty at the root). On the host the path is
// not cut to DOS's 64 bytes; callers apply their own limits. Fails with 15 for an
// invalid drive.
DosAnswer GetCurrentDirectory(uint8_t drive, std::string& path);

// ============================================================================================
// DOS: directory search
// ============================================================================================

// The disk transfer area of find-first and find-next. Faithful: in DOS's layout, byte for
// byte.
struct FindRecord {
    uint8_t bytes[43] = {};
};
inline constexpr size_t kFindAttributeOffset = 21;
inline constexpr size_t kFindSizeOffset = 26;
inline constexpr size_t kFindNameOffset = 30;  // zero-terminated DOS name, at most 13 bytes

// Attribute bits of directory entries and of search masks.
enum FileAttribute : uint8_t {
    kAttributeReadOnly = 0x01,
    kAttributeHidden = 0x02,
    kAttributeSystem = 0x04,
    kAttributeVolume = 0x08,
    kAttributeDirectory = 0x10,
    kAttributeArchive = 0x20,
};

void SetDta(FindRecord* record);  // 1Ah
FindRecord* GetDta();             // 2Fh
// 4Eh: first match of `spec` (zero-terminated, may hold drive, path and wildcards) with
// the attribute mask, in directory order (sorted by DOS name). Failure codes 2, 3 or 18.
// The read-only attribute costs the host a call for every entry reported: a caller that
// reads only the names it finds, or counts them, may go without it (`readOnly` false),
// and this search's reports then leave that bit clear.
DosAnswer FindFirst(const char* spec, uint8_t attributes, bool readOnly = true);
DosAnswer FindNext();  // 4Fh: next match; 18 when none is left

// ============================================================================================
// DOS: files by handle
// ============================================================================================

// Access codes of 3Dh (the low bits of AL).
enum FileAccess : uint8_t {
    kAccessRead = 0,
    kAccessWrite = 1,
    kAccessReadWrite = 2,
};
// Sharing modes of 3Dh (AL bits 4-6). The host keeps one of them: deny read/write, which
// holds an exclusive record lock and a whole-file flock lock on the file for as long as
// the handle is open. An open in that mode of a file that another holder has a lock of
// either kind on (another run, another program, another handle of this run; a shared
// lock included) fails with 5 and the extended error 32, sharing violation. Every other
// mode opens as the compatibility mode does.
enum FileSharing : uint8_t {
    kShareCompatibility = 0x00,
    kShareDenyReadWrite = 0x10,
};
// Methods of 42h.
enum SeekMethod : uint8_t {
    kSeekFromStart = 0,
    kSeekFromCurrent = 1,
    kSeekFromEnd = 2,
};

// Handles 0, 1, 2 are standard input, output and error; 3 and 4 are reserved; files
// opened get 5 and up, at most 20 handles in all. Faithful: DOS's own numbering.
inline constexpr uint16_t kFirstFileHandle = 5;
inline constexpr uint16_t kHandleCount = 20;

DosAnswer CreateFile(const char* name, uint16_t attributes);     // 3Ch: value = handle
DosAnswer CreateNewFile(const char* name, uint16_t attributes);  // 5Bh: fails with 80 when the name exists
DosAnswer OpenFile(const char* name, uint8_t access);            // 3Dh: value = handle
DosAnswer CloseFile(uint16_t handle);                            // 3Eh
// 3Fh: value = bytes read; fewer than asked only at the end of the file (a device gives
// what it has). A failure after some bytes came fails the request, as one before any.
DosAnswer ReadFile(uint16_t handle, void* buffer, uint16_t count);
// 40h: value = bytes written; fewer than asked only when the disk is full (no space,
// quota, file-size limit). Any other failure fails the request, however many bytes went
// out; the position is then where the request began. Count 0 cuts the file at the
// current position.
DosAnswer WriteFile(uint16_t handle, const void* buffer, uint16_t count);
DosPosition MoveFilePointer(uint16_t handle, int64_t offset, uint8_t method);  // 42h
DosAnswer DeleteFile(const char* name);                                        // 41h

// Host services without a DOS function of their own, numbered for the seam's log from
// F000h: whether two handles reach one file, the holes of a sparse file, and the first
// free number of a folder's numbered names.
//
// F001h: value 1 when both handles are open on the same file (the same device and
// inode), else 0; fails with 6 for a handle that is not open.
DosAnswer SameFile(uint16_t first, uint16_t second);

// A range of a file that has no data on the host's disk (it reads as zeros).
struct DosExtent {
    bool failed = false;
    uint16_t error = 0;
    int64_t start = 0;
    int64_t length = 0;  // 0: no hole from the asked offset to the end of the file
};
// F002h: the first hole of the file at or after `from`, before the end of the file. A
// host that cannot tell holes from data answers that there is none.
DosExtent FindHole(uint16_t handle, int64_t from);
// F003h: makes `length` bytes from `offset` a hole again; they read as zeros and the
// file keeps its size. Fails with 1 (invalid function) where the host cannot do it.
DosAnswer PunchHole(uint16_t handle, int64_t offset, int64_t length);

// F004h: what the request name `name` reaches, as the DOS view resolves it: its full DOS
// name ("C:\SRV\DIST\README.TXT"; a name that ends in "." or ".." is the folder itself,
// "C:\SRV\DIST", and the root is "C:\"), its host path and, for a file, its size in full.
// Fails as an open does: 3 when a folder of the path is missing, 2 when no entry has the
// name (a wildcard included).
struct DosHostEntry {
    bool failed = false;
    uint16_t error = 0;
    std::string dosPath;
    std::string hostPath;
    int64_t size = 0;  // 0 for a folder
};
DosHostEntry HostEntryOf(const char* name);

// F005h: the first number from `from` on that no file of the directory of `spec` has as
// its name, bare or with the extension of `spec` ("C:\OUT\*.VRN": a file 1234 or
// 1234.VRN takes 1234; a directory takes nothing), as a search of each name would find
// it. Fails as find-first does for that directory (3 for a missing path), and with 1 for
// a `spec` that is not "*" with an optional plain extension.
struct DosNumber {
    bool failed = false;
    uint16_t error = 0;
    uint32_t number = 0;
};
DosNumber FirstFreeNumber(const char* spec, uint32_t from);

// 4400h: device information. Bit 7: character device; for the console bit 0 (standard
// input) and bit 1 (standard output). A disk file gives the drive number in bits 0-5.
DosAnswer GetDeviceInformation(uint16_t handle);
DosAnswer SetDeviceInformation(uint16_t handle, uint16_t information);  // 4401h (raw mode)

// 5700h and 5701h with the host's full precision: the file's modification time as
// nanoseconds since the epoch.
struct DosFileTime {
    bool failed = false;
    uint16_t error = 0;
    int64_t nanoseconds = 0;
};
DosFileTime GetFileTime(uint16_t handle);                     // 5700h
DosAnswer SetFileTime(uint16_t handle, int64_t nanoseconds);  // 5701h

// 59h (BX = 0): the extended error of the last failed request.
struct ExtendedError {
    uint16_t code = 0;  // AX: 32 sharing violation, 33 lock violation, 82 no directory entry, ...
    uint8_t errorClass = 0;
    uint8_t action = 0;
    uint8_t locus = 0;
};
ExtendedError GetExtendedError();

// ============================================================================================
// Keeping files safe across a crash: host services
// ============================================================================================

// 68h: commits the file open on `handle`: its data and its times reach the disk before
// the request returns (fsync). Fails with 6 for a handle that is not open; an I/O error is
// a critical error as for a write.
DosAnswer CommitFile(uint16_t handle);
// F006h: commits the folder that holds the entry `name` (a DOS name, with or without a
// path): its entries as they stand now reach the disk. Fails as a name does (2, 3, 5).
DosAnswer CommitFolder(const char* name);
// F008h: takes an exclusive lock on the whole file open on `handle`, held as long as the
// handle is open (an open-file-description lock, as the sharing mode deny read/write
// takes). Fails with 5 and the extended error 32 when another open holds one. A host
// without such locks answers success.
DosAnswer LockFile(uint16_t handle);

// What the host knows of the file open on a handle, for a crash record.
struct HostFileFacts {
    std::string path;        // the file's full host path, links resolved
    int64_t size = 0;        // its size in bytes
    int64_t modifiedAt = 0;  // its modification time, nanoseconds since the epoch
    uint32_t mode = 0;       // its permission bits
    uint64_t device = 0;     // device and inode now: hints only, as a reboot may change them
    uint64_t inode = 0;
};
// F007h: the facts of the file open on `handle`. Fails with 6 for a handle that is not
// open, 31 when the host cannot name the file.
DosAnswer DescribeFile(uint16_t handle, HostFileFacts& facts);
// F009h: the full host path that the DOS name `name` leads to, whether or not the entry
// exists yet. Fails as a name does (3 for a missing folder).
DosAnswer HostPathOf(const char* name, std::string& path);

// ============================================================================================
// The crash record: its format (crash_record.cpp)
// ============================================================================================
//
// A crash record is written beside a source before its first byte is scrambled, and is
// removed once the source is whole again. It holds what a restore needs: the source's
// full host path, size, time, permissions, device and inode, the holes it had, and a
// checksum of every 512-byte piece of its original bytes. A record that outlives its run
// tells untolva -r what to put back; a record that is not whole (its own checksum fails)
// was never finished, so its source was never touched. docs/crash-record.md gives the
// byte layout and the restore rules.

inline constexpr size_t kRecordPieceBytes = 512;  // one disk sector: a write tears at most at these
inline constexpr uint32_t kRecordVersion = 1;
inline constexpr size_t kRecordFooterBytes = 32;
inline constexpr int kMostRecordNumber = 999;  // TOLVA000.TCR to TOLVA999.TCR

// The record's 8.3 name of number `number` (0 to 999): "TOLVA000.TCR". Never a packed
// file's name, which is a number with ".VRN".
std::string RecordName(int number);
// Whether `name` (a DOS or host name, without a folder; any case) is of the record's kind.
bool IsRecordName(const std::string& name);

// The CRC-32C of `size` bytes, continuing `previous` (the checksum of the bytes before
// them; 0 to start).
uint32_t RecordChecksum(const void* data, size_t size, uint32_t previous = 0);

// What a record says of its source.
struct RecordFacts {
    std::string path;        // full host path
    int64_t size = 0;        // bytes
    int64_t modifiedAt = 0;  // nanoseconds since the epoch
    uint32_t mode = 0;       // permission bits
    uint64_t device = 0;     // hints only
    uint64_t inode = 0;
    int32_t blockLength = 0;  // the scramble pass's block length for this size
    int32_t runLength = 0;    // the bytes of one write of the scramble pass (whole blocks); 0: one write
    std::string packedPath;   // full host path of the packed file the run writes; may be empty
};

// A hole of the source when the record was made: [start, start + length).
struct RecordHole {
    int64_t start = 0;
    int64_t length = 0;
};

// The number of pieces of a source of `size` bytes.
int64_t RecordPieceCount(int64_t size);

// Where the parts of a whole record lie.
struct RecordLayout {
    RecordFacts facts;
    int64_t length = 0;  // the record's bytes
    int64_t holesAt = 0;
    int64_t holeCount = 0;
    int64_t piecesAt = 0;
    int64_t pieceCount = 0;
};

// Writes a record as a stream, through `sink`, in parts of at most kRecordBufferBytes:
// Begin, every hole in file order, every piece's checksum in file order, Finish. Nothing
// is held but one buffer, whatever the source's size. Each call gives false once the
// sink has failed (nothing more is written then).
class RecordWriter {
public:
    static constexpr size_t kRecordBufferBytes = 32768;
    using Sink = bool (*)(void* context, const uint8_t* data, size_t size);

    RecordWriter(Sink sink, void* context) : sink_(sink), context_(context) {}
    bool Begin(const RecordFacts& facts);
    bool AddHole(const RecordHole& hole);
    bool AddPiece(uint32_t checksum);
    bool Finish();
    int64_t Written() const { return written_; }  // bytes handed to the sink and buffered
    // Where the parts of the record lie, as ReadRecord would find them; after Finish.
    const RecordLayout& Layout() const { return layout_; }

private:
    bool Put(const void* data, size_t size);
    bool Flush();

    Sink sink_;
    void* context_;
    uint8_t buffer_[kRecordBufferBytes] = {};
    size_t fill_ = 0;
    uint32_t checksum_ = 0;
    int64_t written_ = 0;
    int64_t size_ = 0;
    int64_t holes_ = 0;
    int64_t pieces_ = 0;
    int64_t holeEnd_ = 0;
    bool failed_ = false;
    RecordLayout layout_;
};

// Reads `count` bytes at `offset` of a record into `buffer`; false unless all of them came.
using RecordSource = bool (*)(void* context, int64_t offset, uint8_t* buffer, size_t count);
// A RecordSource over a host file descriptor: `context` points at the descriptor (an int).
bool ReadFromDescriptor(void* context, int64_t offset, uint8_t* buffer, size_t count);

// Reads and checks a record of `length` bytes in full (its checksum, its parts, the order
// of its holes), a buffer at a time. True with `layout` filled for a whole record; false
// for a torn one or one that cannot be read.
bool ReadRecord(RecordSource source, void* context, int64_t length, RecordLayout& layout);
// The holes `first` to first + count - 1, or the checksums of pieces `first` to
// first + count - 1, of a record that ReadRecord found whole.
bool ReadRecordHoles(RecordSource source, void* context, const RecordLayout& layout, int64_t first, size_t count,
                     RecordHole* holes);
bool ReadRecordPieces(RecordSource source, void* context, const RecordLayout& layout, int64_t first, size_t count,
                      uint32_t* checksums);

// How a piece of a source stands against its record.
enum class PieceState : uint8_t {
    Original,   // it holds the original bytes
    Scrambled,  // it holds them scrambled; now unscrambled in place
    Changed,    // neither: someone else wrote it; left as found
};
// XORs `count` bytes, which stand at `offset` of the source, with the key bytes a scramble
// pass puts there (the caller's own key and block length).
using PieceFlip = void (*)(void* context, uint8_t* bytes, size_t count, int64_t offset);
// Settles the piece `bytes` (as found at `offset`) against `original`, its record's
// checksum. `expectScrambled` tries the scrambled form first (a restoring pass), else
// the original form first; the answer is the same either way.
PieceState SettlePiece(uint8_t* bytes, size_t count, int64_t offset, uint32_t original, bool expectScrambled,
                       PieceFlip flip, void* context);
// The same for a piece that two writes of the scramble pass share, the first ending at
// `split` bytes into it (0 < split < count): each part may be in either form, and a
// piece of which any part is unscrambled is Scrambled. Split 0 is the call above.
PieceState SettlePiece(uint8_t* bytes, size_t count, int64_t offset, uint32_t original, bool expectScrambled,
                       PieceFlip flip, void* context, size_t split);
// Where in the piece of `count` bytes at `offset` one write of the scramble pass that
// `facts` describes ends and the next begins; 0 when none does.
size_t RecordPieceSplit(const RecordFacts& facts, int64_t offset, size_t count);

// ============================================================================================
// BIOS and real-mode memory
// ============================================================================================

// The word at segment:offset of real-mode memory. Only the BIOS tick count at 0040:006C
// (0000:046C) and its high word at 0040:006E are there; everything else reads 0.
uint16_t PeekWord(uint16_t segment, uint16_t offset);
// The byte at segment:offset, on the same terms.
uint8_t PeekByte(uint16_t segment, uint16_t offset);
// Sleeps until the low byte of the tick count differs from `seen` (the tick waits may
// sleep to the next tick boundary instead of spinning).
void WaitForTickChange(uint8_t seen);

// BIOS video (interrupt 10h) for a standard output that is the terminal.
struct ScreenGeometry {
    uint16_t columns = 80;  // console width: the terminal's column count, 80 when unknown
    uint16_t rows = 25;
    uint16_t cursorColumn = 0;
};
ScreenGeometry GetScreenGeometry();
// Teletype output of one character at the cursor; CR and LF move the cursor as the BIOS
// does.
void VideoWriteCharacter(uint8_t ch);

// ============================================================================================
// The program image
// ============================================================================================

// The offset of `address`, an address in the program's own code (a return address), from
// the start of the program image: the same for one build on every run, wherever the
// loader put the image.
uint32_t ImageOffset(const void* address);

// ============================================================================================
// PC hardware: timer channel 2 and the speaker gate
// ============================================================================================

inline constexpr uint16_t kPortTimerChannel2 = 0x42;
inline constexpr uint16_t kPortTimerControl = 0x43;
inline constexpr uint16_t kPortSpeaker = 0x61;

void PortOut(uint16_t port, uint8_t value);
uint8_t PortIn(uint16_t port);
void IoDelay();  // the short delay between consecutive port accesses

// ============================================================================================
// Work done ahead
// ============================================================================================

// Host routines for threads that pack later files ahead of their turn. Unlike every other
// routine here they are safe on any thread: they keep no state, make no DOS request, pass
// no seam and set no error; each gives -1 or false when the host refuses.

// The processors the process may run on: its CPU affinity mask, capped by its cgroup's CPU
// limit. 1 while a seam script is installed, so that the scripted runs stay on one thread.
int UsableProcessors();
// The most descriptors the process may hold open at once.
int DescriptorLimit();
// Opens the regular file at `hostPath` for reading only; -1 for anything else (a device, a
// pipe, a folder) or when it cannot be opened. Never waits on another process.
int AheadOpen(const std::string& hostPath);
// The length of the file open on `fd`, -1 when it cannot be read.
int64_t AheadLength(int fd);
// Reads up to `count` bytes at `offset`: the number read (0 at the end), -1 on failure.
long AheadReadAt(int fd, void* buffer, size_t count, int64_t offset);
// An unnamed file for a stream made ahead, in the working directory, which the host
// removes when it is closed or the process ends, unless it is linked under a name
// (OfferNewFile): -1 when there is none. It gets the permissions that a file created
// there gets.
int AheadSpool();
// Writes all `count` bytes at `offset`: false on any failure (a full disk included).
bool AheadWriteAt(int fd, const void* buffer, size_t count, int64_t offset);
void AheadClose(int fd);
// Starts `work` on a new thread on which no terminating signal is ever delivered, so that
// every such signal reaches the program's own thread.
std::thread StartQuietThread(std::function<void()> work);

// On the program's own thread only: offers the spool `fd` (from AheadSpool, its writes
// done) as the content of the file that the next create-new request (5Bh) makes. That
// request then links the spool under its name, refusing a name that is taken as always,
// and its handle stands at the spool's end; where the host cannot link it (a spool that has
// a name of its own, another file system), the request makes an empty file as always. -1
// withdraws the offer. OfferTaken gives whether a request took it, and withdraws it.
void OfferNewFile(int fd);
bool OfferTaken();

// Called on the program's own thread when a write meets a full disk, before the write
// gives up: true when it has freed space, and the write is then tried again. Nothing by
// default (nullptr).
void SetSpaceRelief(bool (*relief)());

}  // namespace platform
