// output_sink.h - the sink of the modes that write a source out (extraction, the pipe):
// decoded bytes gathered into large pieces, each unscrambled and written as a whole.
//
// The writers differ only in what a piece goes through on its way out (the key rule that
// applies, the file or descriptor it goes to); gathering, counting and progress are here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "untolva/packed_file.h"
#include "untolva/progress.h"

namespace untolva {

class OutputSink : public Sink {
public:
    static constexpr size_t kPiece = 256 * 1024;  // bytes gathered before a piece goes out

    // The piece is left unset: Gather writes every byte before it is read.
    explicit OutputSink(Progress& progress) : progress_(progress), piece_(new uint8_t[kPiece]) {}

    bool Take(const uint8_t* data, size_t size) final {
        while (size > 0) {
            const size_t part = std::min(size, kPiece - held_);
            Gather(data, std::span<uint8_t>(piece_.get() + held_, part), written_ + held_);
            held_ += part;
            data += part;
            size -= part;
            if (held_ == kPiece && !Flush()) return false;
        }
        return true;
    }

    // Sends out what is gathered; false with Error() set when it could not be written.
    bool Flush() {
        if (held_ == 0) return true;
        if (!Send(std::span<uint8_t>(piece_.get(), held_), written_, error_)) return false;
        written_ += held_;
        held_ = 0;
        progress_.Advance(written_);
        return true;
    }

    const std::string& Error() const { return error_; }

protected:
    // Puts decoded bytes, the source's from offset `at` on, into the piece: as they are, or
    // unscrambled already where that takes no pass of its own.
    virtual void Gather(const uint8_t* data, std::span<uint8_t> to, uint64_t at) {
        (void)at;
        std::memcpy(to.data(), data, to.size());
    }
    // Unscrambles what Gather left scrambled of `piece`, the source's bytes from offset `at`
    // on, and writes it whole; false with `error` set when that failed.
    virtual bool Send(std::span<uint8_t> piece, uint64_t at, std::string& error) = 0;

private:
    Progress& progress_;
    std::unique_ptr<uint8_t[]> piece_;
    size_t held_ = 0;
    uint64_t written_ = 0;
    std::string error_;
};

}  // namespace untolva
