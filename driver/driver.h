// driver.h - the packing driver: the TOLVA module's main program.
//
// RunTolva runs once, from start to end: banner, command line, checks, the list of
// matching files, and one packed file per listed name. It never returns; it ends the
// program through the run-time services with exit code 0, 1 or 255.
#pragma once

namespace driver {

[[noreturn]] void RunTolva();

}  // namespace driver
