// process.h - what untolva makes sure of before it touches a file, and how it ends when
// something outside stops it: no file reached through a closed standard stream, a
// temporary file removed and an in-place change finished before a signal ends the
// program, and a clear message for memory that runs out.
#pragma once

namespace untolva {

// Takes over the process, first thing in main: a standard descriptor (0, 1, 2) that is
// closed is opened on /dev/null, so that no file the program opens can become one of
// them; every signal that would end the program and can be caught (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM, SIGXCPU, the real-time signals, ...) first
// removes the temporary file of an extraction and then ends the program by itself; a
// file-size limit shows as a failed write; and running out of memory ends the run with
// "untolva: out of memory" and exit code 1.
void TakeOverProcess();

// The new handler: removes the temporary file, says that memory ran out and ends the
// program with exit code 1. It allocates nothing.
[[noreturn]] void EndOutOfMemory();

// The temporary file that a signal or a lack of memory removes on the way out: a name
// in the directory open on `directory`, copied into a fixed buffer (at most 63 bytes).
// Set with the signals held, just before the file is created; cleared once it is
// renamed or removed.
void SetTemporaryToRemove(int directory, const char* name);
void ClearTemporaryToRemove();

// Holds every signal of TakeOverProcess while a file is changed in place or the temporary
// file to remove changes; a signal that came meanwhile ends the program when the last holder
// goes.
class SignalHold {
public:
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;
};

}  // namespace untolva
