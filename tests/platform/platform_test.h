// platform_test.h - helpers of the platform's own tests.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/seam.h"
#include "tests/support/platform_fixture.h"
#include "tests/support/process_exit.h"

namespace platform::testsupport {

// The names a search reports, in order, through a record of the test's own.
inline std::vector<std::string> FoundNames(const char* spec, uint8_t mask, uint16_t* error = nullptr) {
    FindRecord record;
    SetDta(&record);
    std::vector<std::string> names;
    DosAnswer answer = FindFirst(spec, mask);
    while (!answer.failed) {
        names.emplace_back(reinterpret_cast<const char*>(&record.bytes[kFindNameOffset]));
        answer = FindNext();
    }
    if (error != nullptr) *error = names.empty() ? answer.value : 0;
    return names;
}

// Opens `name` for reading and writing; fails the test when DOS refuses.
inline uint16_t OpenOrFail(const char* name, uint8_t access = kAccessReadWrite) {
    const DosAnswer answer = OpenFile(name, access);
    EXPECT_FALSE(answer.failed) << name << ": DOS error " << answer.value;
    return answer.value;
}

// Standard descriptor `fd` replaced by `replacement` for the lifetime of the object.
class RedirectedDescriptor {
public:
    RedirectedDescriptor(int fd, int replacement) : fd_(fd), saved_(dup(fd)) { dup2(replacement, fd); }
    ~RedirectedDescriptor() {
        dup2(saved_, fd_);
        close(saved_);
    }
    RedirectedDescriptor(const RedirectedDescriptor&) = delete;
    RedirectedDescriptor& operator=(const RedirectedDescriptor&) = delete;

private:
    int fd_;
    int saved_;
};

// Runs `body` in a child process and gives its exit status (as waitpid reports it). The
// child ends with _exit(0) when `body` returns true, 1 when false.
inline int StatusOfChild(const std::function<bool()>& body) {
    const pid_t child = fork();
    if (child == 0) _exit(body() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// Whether the tests can run code as an unprivileged user: they are one, or they are root
// and there is a user 'nobody' to become.
inline bool CanRunUnprivileged() { return geteuid() != 0 || getpwnam("nobody") != nullptr; }

// Makes the process (a child) unprivileged: root becomes 'nobody'. False when it cannot.
inline bool DropPrivileges() {
    if (geteuid() != 0) return true;
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) return false;
    return setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0 && geteuid() != 0;
}

}  // namespace platform::testsupport
