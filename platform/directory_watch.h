// directory_watch.h - whether a host directory may have changed since it was last read
// (private to platform/).
//
// A directory's DOS names are kept between requests, so a request must learn cheaply
// whether another process has changed the directory since. Two signs are used together:
// the directory's identity and timestamps (device, inode, modification and change time),
// which every host has, and an inotify watch where the host gives one, which also reports
// a change within one timestamp granule and names the entry that changed.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::detail {

// ============================================================================================
// Identity and timestamps
// ============================================================================================

struct DirectoryStamp {
    bool valid = false;  // false: the directory could not be examined
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified = {};
    timespec changed = {};

    bool SameDirectory(const DirectoryStamp& other) const;
    // The same directory with the same timestamps.
    bool operator==(const DirectoryStamp& other) const;
};

DirectoryStamp StampOf(const std::string& hostDirectory);

// ============================================================================================
// Watches
// ============================================================================================

inline constexpr int kNoWatch = -1;

// What a watch reports.
struct WatchEvent {
    enum Kind : uint8_t {
        Appeared,  // an entry was created or moved in
        Went,      // an entry was removed or moved out
        Lost,      // the watch reports no more: the directory itself went, or the watch was dropped
        Overflow,  // events were lost: every watched directory may have changed (watch kNoWatch)
    };
    int watch = kNoWatch;
    Kind kind = Lost;
    std::string_view name;  // the entry, for Appeared and Went
};

// Starts watching `hostDirectory` for entries that come and go. Gives the watch, or
// kNoWatch when the host gives none; the same directory under two paths may give the
// same watch.
int WatchDirectory(const std::string& hostDirectory);
// Whether a watch of `hostDirectory` sees every change: the folder is on a file system of
// this host, not one that other machines change behind its back (NFS, SMB, FUSE, ...),
// whose changes only its timestamps show.
bool WatchSeesEveryChange(const std::string& hostDirectory);
// Hands every event that has arrived since the last call to `deliver`, in order, without
// waiting for more.
void TakeWatchEvents(const std::function<void(const WatchEvent&)>& deliver);
// Every watch ended (the tables they served are forgotten), and watches allowed again.
void ForgetWatches();
// Whether new watches may be made; tests turn them off to see the timestamps alone at
// work, or on to have every folder watched from its first read.
void AllowWatches(bool allowed);
// After how many requests a folder is worth a watch. A watch costs the process about ten
// milliseconds at its end, as the host takes it down, which is more than a short run
// spends on the folder's timestamps: a folder is watched from its first read only where
// tests ask for it, and otherwise once it has served this many requests.
unsigned WatchAfterRequests();
// Whether a watch may be running: the host's descriptor for them is open.
bool WatchesOpen();
// Closes that descriptor, ending every watch, and makes no more until ForgetWatches.
void CloseWatches();

}  // namespace platform::detail
