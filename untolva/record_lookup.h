// record_lookup.h - the crash record, if there is one, that belongs to a packed file or
// to a source: the records that stopped runs of tolva leave are looked for in the folders
// where a run puts them, and each is read in full, so that a torn record, or one that
// cannot be read, belongs to nothing.
#pragma once

#include <optional>
#include <string>

namespace untolva {

struct FoundRecord {
    std::string record;  // the record as shown: "TOLVA000.TCR", or "DIR/TOLVA000.TCR"
    std::string source;  // the full host path of the source it names
};

// The first whole record that names `packedPath` as the packed file of its run or
// `sourcePath` as its source (either may be empty: not looked for), with their links
// resolved. Looked for where a run leaves records: beside the source, in the folder of
// the packed file (the run's current folder) and in the current folder, each in name
// order. `unsearched` names the first folder or record that could not be read, and why
// ("DIR: Permission denied"); it is empty when every one was.
std::optional<FoundRecord> FindRecordOf(const std::string& sourcePath, const std::string& packedPath,
                                        std::string& unsearched);

}  // namespace untolva
