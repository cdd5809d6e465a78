// output_sink.h - the sink of the modes that write a source out (extraction, the pipe):
// decoded bytes gathered into large pieces, each unscrambled and written as a whole.
//
// The writers differ only in what a piece goes through on its way out (the key rule that
// applies, the file or descriptor it goes to); gathering, counting and progress are here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "untolva/packed_file.h"
#include "untolva/progress.h"

namespace untolva {

class OutputSink : public Sink {
public:
    static constexpr size_t kPiece = 256 * 1024;  // bytes gathered before a piece goes out

    explicit OutputSink(Progress& progress) : progress_(progress) { piece_.reserve(kPiece); }

    bool Take(const uint8_t* data, size_t size) final {
        while (size > 0) {
            const size_t part = std::min(size, kPiece - piece_.size());
            piece_.insert(piece_.end(), data, data + part);
            data += part;
            size -= part;
            if (piece_.size() == kPiece && !Flush()) return false;
        }
        return true;
    }

    // Sends out what is gathered; false with Error() set when it could not be written.
    bool Flush() {
        if (piece_.empty()) return true;
        if (!Send(piece_, written_, error_)) return false;
        written_ += piece_.size();
        piece_.clear();
        progress_.Advance(written_);
        return true;
    }

    const std::string& Error() const { return error_; }

protected:
    // Unscrambles `piece`, the source's bytes from offset `at` on, and writes it whole;
    // false with `error` set when that failed.
    virtual bool Send(std::vector<uint8_t>& piece, uint64_t at, std::string& error) = 0;

private:
    Progress& progress_;
    std::vector<uint8_t> piece_;
    uint64_t written_ = 0;
    std::string error_;
};

}  // namespace untolva
