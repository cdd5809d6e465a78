// bench_corpus.h - the benchmarks' corpus: one input of each class of file, all of one size.
//
// The classes are text, the project's own source code, the tolva executable (or, when it
// is not built, the running benchmark's own), random bytes, zeros, and the stress inputs of
// the tests. Every input is built deterministically, so two runs measure the same bytes.
#pragma once
#include <string>
#include <vector>

#include "tests/support/implode_inputs.h"

namespace bench {

struct Input {
    std::string name;
    implode_test::Bytes bytes;
};

// The corpus, every input `size` bytes long.
std::vector<Input> Corpus(size_t size);

}  // namespace bench
