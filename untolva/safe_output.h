// safe_output.h - writing extracted files so that nothing half-made is ever seen: each
// source goes to a new temporary file in the output directory and is renamed to its
// name only when it is complete, never over an existing file unless asked, never
// through a symbolic link. A signal that ends the program, or memory that runs out,
// removes the temporary file (untolva/process.h).
#pragma once

#include <cstdint>
#include <string>

#include "untolva/process.h"

namespace untolva {

class OutputDirectory {
public:
    ~OutputDirectory();
    // Opens DIR; false with `error` set when it is not a usable directory.
    bool Open(const std::string& path, std::string& error);
    const std::string& Path() const { return path_; }
    int Descriptor() const { return fd_; }
    // DIR/NAME as shown to the user ("NAME" alone for the current directory).
    std::string Shown(const std::string& name) const;

private:
    int fd_ = -1;
    std::string path_;
};

// One temporary file in the output directory, removed unless it was published.
class TemporaryFile {
public:
    explicit TemporaryFile(const OutputDirectory& directory) : directory_(directory) {}
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool Create(std::string& error);
    int Descriptor() const { return fd_; }
    const std::string& Name() const { return name_; }
    // Writes all of `data` at the file's position; false with errno's text in `error`.
    bool Write(const uint8_t* data, size_t size, std::string& error);
    // Closes the file and renames it to `name`. Refuses a destination that is a symbolic
    // link or a directory, and one that exists at all unless `replace`.
    bool Publish(const std::string& name, bool replace, std::string& error);
    // Closes and removes it (also done by the destructor).
    void Discard();

private:
    const OutputDirectory& directory_;
    int fd_ = -1;
    std::string name_;
    bool present_ = false;
};

}  // namespace untolva
