// dos_names.cpp - DOS 8.3 names and aliases of host directory entries, cached per directory.
//
// The tables are filled lazily: a directory is read when a name in it is looked up and not
// known yet, and when it is searched. New entries are named in bytewise order of their host
// names, in two passes: first every entry whose upper-case host name is a valid 8.3 name
// not yet taken keeps it, then the others get aliases numbered past every name in the
// table. So "README.TXT" keeps its name and "readme.txt", which sorts after it, becomes
// README~1.TXT, and no alias ever takes the plain name of an entry that has one.
//
// A table reads its directory again only when the directory is not the one it read (its
// device or inode differ), its timestamps have moved, or its watch lost track; entries
// that the watch reports coming and going are entered one by one. Every refresh starts by
// taking the watches' events, so that a request that needs the directory sees what another
// process did before it. A table that falls too far behind (a busy directory that no
// request looks at) stops following the events and is read again when it is needed. The
// entries are kept one small record each, found by host name or DOS name through two
// open-addressed indexes, since a folder of many thousand files holds them all: the host
// names sit in blocks of their own, and a DOS name is made from its host name (its upper
// case, or the alias with the entry's number) whenever it is asked for.
#include "platform/dos_names.h"

#include <dirent.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/dos_paths.h"
#include "platform/internal.h"

namespace platform::detail {

namespace {

// ============================================================================================
// Alias limits
// ============================================================================================

constexpr size_t kAliasBaseLength = 6;  // characters of the host name kept in an alias
// The largest alias number: "~9999999" fills all eight characters.
constexpr unsigned kLargestAliasNumber = 9999999;

// Punctuation that DOS accepts in names besides letters and digits.
constexpr std::string_view kNamePunctuation = "!#$%&'()-@^_`{}~";
// Every byte that may stand in a DOS name, looked up at once: a lookup by DOS name makes
// the aliases it compares, a character at a time.
constexpr auto kDosNameCharacters = [] {
    std::array<bool, 256> allowed{};
    for (char c = 'A'; c <= 'Z'; ++c) allowed[static_cast<unsigned char>(c)] = true;
    for (char c = '0'; c <= '9'; ++c) allowed[static_cast<unsigned char>(c)] = true;
    for (const char c : kNamePunctuation) allowed[static_cast<unsigned char>(c)] = true;
    return allowed;
}();

// Entries that may come before a table gives up following its directory's events.
constexpr size_t kMostAppeared = 4096;
// Slots of an index when its first entry comes; it doubles from there, whenever one more
// entry would fill it beyond three quarters, which keeps the searches short.
constexpr size_t kFirstIndexSize = 16;
constexpr struct {
    size_t numerator;
    size_t denominator;
} kIndexFullness = {3, 4};

// The tables that each watch serves; two paths to one directory share its watch.
std::unordered_map<int, std::vector<NameTable*>>& Watched() {
    static std::unordered_map<int, std::vector<NameTable*>> watched;
    return watched;
}

std::unordered_map<std::string, NameTable>& Tables() {
    Watched();  // made first, so that it outlives the tables
    static std::unordered_map<std::string, NameTable> tables;
    return tables;
}

void StopServing(int watch, NameTable* table) {
    if (watch == kNoWatch) return;
    const auto found = Watched().find(watch);
    if (found == Watched().end()) return;
    std::erase(found->second, table);
    if (found->second.empty()) Watched().erase(found);
}

// Hands the events that have arrived to the tables of their watches.
void TakeEvents() {
    TakeWatchEvents([](const WatchEvent& event) {
        if (event.kind == WatchEvent::Overflow) {
            for (auto& [watch, tables] : Watched()) {
                for (NameTable* table : tables) table->Take(event);
            }
            return;
        }
        const auto found = Watched().find(event.watch);
        if (found == Watched().end()) return;
        if (event.kind != WatchEvent::Lost) {
            for (NameTable* table : found->second) table->Take(event);
            return;
        }
        // A lost watch is dropped by its tables: work on a copy.
        const std::vector<NameTable*> tables = found->second;
        for (NameTable* table : tables) table->Take(event);
    });
}

// The number that a DOS name stands for when it is a decimal number as a candidate name
// is written (1 to 8 digits, no leading zero but for "0" itself), alone or followed by an
// extension, which `extension` receives.
bool NumberOfName(std::string_view name, uint32_t& number, std::string_view& extension) {
    size_t digits = 0;
    number = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') {
        number = number * 10 + static_cast<uint32_t>(name[digits] - '0');
        ++digits;
    }
    if (digits == 0 || digits > kNameLength || (digits > 1 && name[0] == '0')) return false;
    if (digits == name.size()) {
        extension = {};
        return true;
    }
    if (name[digits] != '.') return false;
    extension = name.substr(digits + 1);
    return true;
}

// What a directory's read tells of an entry.
uint32_t KindOfType(unsigned char type, uint32_t file, uint32_t directory, uint32_t unknown, uint32_t other) {
    if (type == DT_REG) return file;
    if (type == DT_DIR) return directory;
    // A link may lead to a file or not, and the host may not tell the kind at all.
    if (type == DT_LNK || type == DT_UNKNOWN) return unknown;
    return other;
}

// Appends to `out` (at `length`, up to `capacity`) the first `limit` characters of `text`,
// upper case, that DOS allows in a name.
void AppendAllowed(std::string_view text, size_t limit, char* out, size_t& length, size_t capacity) {
    const size_t end = std::min(length + limit, capacity);
    for (size_t i = 0; i < text.size() && length < end; ++i) {
        const char c = text[i];
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (kDosNameCharacters[static_cast<unsigned char>(upper)]) out[length++] = upper;
    }
}

// `hostName` in upper case, when it is short enough to be a DOS name at all.
bool UpperCaseName(std::string_view hostName, DosName& name) {
    if (hostName.size() >= sizeof name.text) return false;
    for (size_t i = 0; i < hostName.size(); ++i) {
        const char c = hostName[i];
        name.text[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    name.text[hostName.size()] = '\0';
    return true;
}

}  // namespace

// ============================================================================================
// Name rules
// ============================================================================================

bool IsDosNameCharacter(char c) { return kDosNameCharacters[static_cast<unsigned char>(c)]; }

std::string UpperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

bool IsValidDosName(std::string_view name) {
    const size_t point = name.find('.');
    const std::string_view base = name.substr(0, point);
    const std::string_view extension = point == std::string_view::npos ? std::string_view() : name.substr(point + 1);
    if (base.empty() || base.size() > kNameLength) return false;
    if (point != std::string_view::npos && (extension.empty() || extension.size() > kExtensionLength)) {
        return false;
    }
    const auto allowed = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), IsDosNameCharacter);
    };
    return allowed(base) && allowed(extension);
}

// Made in place, without memory: a lookup by DOS name makes the aliases it compares.
DosName AliasOf(std::string_view hostName, unsigned number) {
    // Leading points dropped; the last point that is left splits the name.
    size_t first = 0;
    while (first < hostName.size() && hostName[first] == '.') ++first;
    size_t point = hostName.size();
    while (point > first && hostName[point - 1] != '.') --point;
    const bool hasPoint = point > first;
    const std::string_view before = hostName.substr(first, (hasPoint ? point - 1 : hostName.size()) - first);
    const std::string_view after = hasPoint ? hostName.substr(point) : std::string_view();

    char digits[10];
    size_t digitCount = 0;
    do {
        digits[digitCount++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0 && digitCount < sizeof digits);
    const size_t suffixLength = 1 + digitCount;

    DosName alias;
    constexpr size_t kCapacity = sizeof alias.text - 1;
    size_t length = 0;
    // Large numbers take room from the base, so that the name stays within 8 characters.
    const size_t baseRoom = suffixLength < kNameLength ? kNameLength - suffixLength : 0;
    AppendAllowed(before, std::min(kAliasBaseLength, baseRoom), alias.text, length, kCapacity);
    if (length < kCapacity) alias.text[length++] = '~';
    while (digitCount > 0 && length < kCapacity) alias.text[length++] = digits[--digitCount];
    const size_t pointAt = length;
    if (length < kCapacity) alias.text[length++] = '.';
    AppendAllowed(after, kExtensionLength, alias.text, length, kCapacity);
    if (length == pointAt + 1) length = pointAt;  // no extension: no point
    alias.text[length] = '\0';
    return alias;
}

std::string MakeAlias(std::string_view hostName, unsigned number) { return AliasOf(hostName, number).text; }

// ============================================================================================
// Where the host names are
// ============================================================================================

// A text is kept as its length in a byte (kLongText for a longer one, which is measured),
// its bytes and a zero.
uint32_t NameTable::Texts::Add(std::string_view text) {
    const size_t needed = 1 + text.size() + 1;
    if (needed > room_) {
        // A text never straddles two blocks: a new one starts, as many block numbers long
        // as the text needs.
        const size_t blocks = (needed + kBlockSize - 1) / kBlockSize;
        std::unique_ptr<char[]> block(new char[blocks * kBlockSize]);
        bases_.reserve(bases_.size() + blocks);
        blocks_.reserve(blocks_.size() + 1);
        end_ = static_cast<uint32_t>(bases_.size()) << kBlockShift;
        room_ = static_cast<uint32_t>(blocks * kBlockSize);
        for (size_t i = 0; i < blocks; ++i) bases_.push_back(block.get() + i * kBlockSize);
        blocks_.push_back(std::move(block));
    }
    const uint32_t at = end_ + 1;
    char* place = bases_[at >> kBlockShift] + (at & (kBlockSize - 1));
    place[-1] = static_cast<char>(std::min<size_t>(text.size(), kLongText));
    std::memcpy(place, text.data(), text.size());
    place[text.size()] = '\0';
    end_ += static_cast<uint32_t>(needed);
    room_ -= static_cast<uint32_t>(needed);
    return at;
}

std::string_view NameTable::Texts::At(uint32_t at) const {
    const char* text = bases_[at >> kBlockShift] + (at & (kBlockSize - 1));
    const auto length = static_cast<unsigned char>(text[-1]);
    return length < kLongText ? std::string_view(text, length) : std::string_view(text);
}

// ============================================================================================
// The indexes
// ============================================================================================

uint32_t NameTable::Index::Find(const NameTable& table, KeyOf key, std::string_view name) const {
    if (slots_.empty()) return kNoEntry;
    const size_t mask = slots_.size() - 1;
    DosName room;
    for (size_t at = std::hash<std::string_view>{}(name)&mask;; at = (at + 1) & mask) {
        const uint32_t slot = slots_[at];
        if (slot == 0) return kNoEntry;
        if ((table.*key)(slot - 1, room) == name) return slot - 1;
    }
}

void NameTable::Index::Reserve(const NameTable& table, KeyOf key) {
    if (kIndexFullness.denominator * (used_ + 1) <= kIndexFullness.numerator * slots_.size()) return;
    std::vector<uint32_t> grown(std::max<size_t>(kFirstIndexSize, 2 * slots_.size()), 0);
    std::vector<uint32_t> old = std::exchange(slots_, std::move(grown));
    used_ = 0;
    for (const uint32_t slot : old) {
        if (slot != 0) Insert(table, key, slot - 1);
    }
}

void NameTable::Index::Insert(const NameTable& table, KeyOf key, uint32_t entry) {
    Reserve(table, key);
    const size_t mask = slots_.size() - 1;
    DosName room;
    size_t at = std::hash<std::string_view>{}((table.*key)(entry, room)) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = entry + 1;
    ++used_;
}

uint32_t& NameTable::AliasForms::NextOf(const DosName& form) {
    const auto hashOf = [](const DosName& name) {
        return std::hash<std::string_view>{}(std::string_view(name.text, sizeof name.text));
    };
    if (kIndexFullness.denominator * (used_ + 1) > kIndexFullness.numerator * slots_.size()) {
        std::vector<Form> old =
            std::exchange(slots_, std::vector<Form>(std::max<size_t>(kFirstIndexSize, 2 * slots_.size())));
        for (const Form& kept : old) {
            if (kept.next == 0) continue;
            size_t at = hashOf(kept.form) & (slots_.size() - 1);
            while (slots_[at].next != 0) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = kept;
        }
    }
    const size_t mask = slots_.size() - 1;
    size_t at = hashOf(form) & mask;
    for (; slots_[at].next != 0; at = (at + 1) & mask) {
        if (std::memcmp(slots_[at].form.text, form.text, sizeof form.text) == 0) return slots_[at].next;
    }
    slots_[at].form = form;
    slots_[at].next = 1;
    ++used_;
    return slots_[at].next;
}

// ============================================================================================
// Entries
// ============================================================================================

std::string_view NameTable::HostNameAt(uint32_t entry) const { return texts_.At(entries_[entry].host); }

DosName NameTable::DosNameAt(uint32_t entry) const {
    const Entry& found = entries_[entry];
    DosName name;
    if (found.naming == kUpperCase) {
        UpperCaseName(HostNameAt(entry), name);
    } else if (found.naming == kAlias) {
        name = AliasOf(HostNameAt(entry), found.alias);
    }
    return name;
}

// Each name is made once and sorted with its entry: 16 bytes a match for the length of
// the sort, where making the names in each comparison makes each of them many times.
void NameTable::SortByDosName(std::vector<uint32_t>& entries) const {
    struct Keyed {
        char name[kNameLength + 1 + kExtensionLength];  // padded with zeros, which sort first
        uint32_t entry;
    };
    std::vector<Keyed> keyed(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const DosName name = DosNameAt(entries[i]);
        std::memcpy(keyed[i].name, name.text, sizeof keyed[i].name);
        keyed[i].entry = entries[i];
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed& a, const Keyed& b) { return std::memcmp(a.name, b.name, sizeof a.name) < 0; });
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = keyed[i].entry;
}

std::string_view NameTable::HostKeyAt(uint32_t entry, DosName&) const { return HostNameAt(entry); }

std::string_view NameTable::DosKeyAt(uint32_t entry, DosName& room) const {
    room = DosNameAt(entry);
    return room.text;
}

uint32_t NameTable::NumberOf(std::string_view hostName) const {
    return byHost_.Find(*this, &NameTable::HostKeyAt, hostName);
}

uint32_t NameTable::EntryOf(std::string_view hostName) {
    const uint32_t found = NumberOf(hostName);
    if (found != kNoEntry) return found;
    const auto number = static_cast<uint32_t>(entries_.size());
    // Everything that may fail comes before the entry is there.
    byHost_.Reserve(*this, &NameTable::HostKeyAt);
    const bool recordKind = IsRecordName(std::string(hostName));
    if (recordKind) recordKind_.reserve(recordKind_.size() + 1);
    Entry entry;
    entry.host = texts_.Add(hostName);
    entries_.push_back(entry);
    byHost_.Insert(*this, &NameTable::HostKeyAt, number);
    if (recordKind) recordKind_.push_back(number);
    return number;
}

bool NameTable::IsPresent(std::string_view hostName) const {
    const uint32_t found = NumberOf(hostName);
    return found != kNoEntry && entries_[found].present != 0;
}

bool NameTable::IsKnownDirectory(std::string_view hostName) const {
    const uint32_t found = NumberOf(hostName);
    return found != kNoEntry && entries_[found].present != 0 && entries_[found].kind == kDirectoryKind;
}

// ============================================================================================
// Names of one host directory
// ============================================================================================

NameTable::~NameTable() { StopServing(watch_, this); }

int NameTable::Refresh(const std::string& hostDirectory, bool counted) {
    TakeEvents();
    directory_ = hostDirectory;
    // A watch that sees every change makes the look at the timestamps needless. One made
    // now sees what comes after it; the timestamps tell what came before, this time.
    const bool watched = watch_ != kNoWatch && watchSeesAll_;
    if (counted && watch_ == kNoWatch && !stale_ && requests_ < UINT_MAX && ++requests_ >= WatchAfterRequests()) {
        StartWatching();
    }
    if (stale_ || (!watched && !(StampOf(hostDirectory) == stamp_))) {
        if (const int failure = ReadAgain(); failure != 0) return failure;
    }
    std::vector<uint32_t> unnamed;
    for (const uint32_t number : appeared_) {
        if (entries_[number].present != 0 && entries_[number].naming == kUnnamed) unnamed.push_back(number);
    }
    appeared_.clear();
    NameNumbered(std::move(unnamed));
    return 0;
}

// Reads the whole directory. The watch is set and the stamp taken before the read, so
// that a change during the read shows afterwards.
int NameTable::ReadAgain() {
    const DirectoryStamp stamp = StampOf(directory_);
    if (!stamp.SameDirectory(stamp_)) {
        StopServing(watch_, this);  // another directory's watch
        watch_ = kNoWatch;
    }
    if (watch_ == kNoWatch && requests_ >= WatchAfterRequests()) StartWatching();
    stamp_ = stamp;
    stale_ = true;
    for (Entry& entry : entries_) entry.present = 0;
    appeared_.clear();
    DIR* directory = nullptr;
    for (;;) {
        directory = opendir(directory_.c_str());
        if (directory != nullptr || (errno != EMFILE && errno != ENFILE) || !GiveBackDescriptor()) break;
    }
    if (directory == nullptr) return errno;
    errno = 0;
    numbers_.built = false;
    while (const dirent* entry = readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        Entry& found = entries_[EntryOf(name)];
        found.present = 1;
        found.kind = KindOfType(entry->d_type, kFileKind, kDirectoryKind, kUnknownKind, kOtherKind) & 0x3u;
        errno = 0;
    }
    const int failure = errno;
    closedir(directory);
    // What a failed read found is named still, but the next request reads again. The
    // list is made once its length is known: a folder of many thousand new entries
    // needs it all at once.
    const auto unnamed = [](const Entry& entry) { return entry.present != 0 && entry.naming == kUnnamed; };
    std::vector<uint32_t> numbers;
    numbers.reserve(static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), unnamed)));
    for (uint32_t number = 0; number < entries_.size(); ++number) {
        if (unnamed(entries_[number])) numbers.push_back(number);
    }
    NameNumbered(std::move(numbers));
    stale_ = failure != 0;
    return failure;
}

void NameTable::StartWatching() {
    StopServing(watch_, this);
    watch_ = WatchDirectory(directory_);
    watchSeesAll_ = watch_ != kNoWatch && WatchSeesEveryChange(directory_);
    if (watch_ != kNoWatch) Watched()[watch_].push_back(this);
}

void NameTable::Take(const WatchEvent& event) {
    switch (event.kind) {
        case WatchEvent::Appeared:
        case WatchEvent::Went:
            if (!stale_) Changed(event.name, event.kind == WatchEvent::Appeared);
            break;
        case WatchEvent::Lost:
            StopServing(watch_, this);
            watch_ = kNoWatch;
            stale_ = true;
            break;
        case WatchEvent::Overflow: stale_ = true; break;
    }
}

void NameTable::Changed(std::string_view hostName, bool there) {
    if (!there) {
        if (const uint32_t number = NumberOf(hostName); number != kNoEntry) {
            entries_[number].present = 0;
            NumberChanged(number);
        }
        return;
    }
    const uint32_t number = EntryOf(hostName);
    Entry& entry = entries_[number];
    if (entry.present != 0) return;
    entry.present = 1;
    entry.kind = kUnknownKind;
    NumberChanged(number);
    if (entry.naming != kUnnamed) return;
    if (appeared_.size() == kMostAppeared) {
        stale_ = true;  // fallen too far behind: read again when needed
        appeared_.clear();
        return;
    }
    appeared_.push_back(number);
}

void NameTable::Created(std::string_view hostName) {
    if (stale_) return;
    const uint32_t number = EntryOf(hostName);
    entries_[number].present = 1;
    entries_[number].kind = kFileKind;
    NumberChanged(number);
    TakeOwnStamp();
}

void NameTable::Removed(std::string_view hostName) {
    if (stale_) return;
    if (const uint32_t number = NumberOf(hostName); number != kNoEntry) {
        entries_[number].present = 0;
        NumberChanged(number);
    }
    TakeOwnStamp();
}

// ============================================================================================
// Numbered names
// ============================================================================================

namespace {

constexpr uint32_t kBeyondDigits = 100000000;  // the first number of 9 digits
constexpr uint32_t kWordShift = 6;             // 64 numbers a word
constexpr uint32_t kWordBits = uint32_t{1} << kWordShift;
constexpr size_t kFewChanges = 64;  // room for the changes between two searches, to begin with

}  // namespace

// A file as a search sees it: a regular file, or a link to one.
bool NameTable::IsFileAt(uint32_t entry) {
    const Entry& found = entries_[entry];
    if (found.present == 0 || found.kind == kOtherKind || found.kind == kDirectoryKind) return false;
    if (found.kind == kFileKind) return true;
    struct stat status;
    const std::string path = JoinHostPath(directory_, std::string(HostNameAt(entry)));
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool NameTable::IsFileNamed(std::string_view dosName) {
    const uint32_t entry = EntryNamed(dosName);
    return entry != kNoEntry && IsFileAt(entry);
}

// An entry whose name may be a number came or went: its number is looked at again by the
// next FirstFreeNumber. A table far behind builds its bitmap afresh instead.
void NameTable::NumberChanged(uint32_t entry) {
    if (!numbers_.built) return;
    DosName upper;
    uint32_t number = 0;
    std::string_view extension;
    if (!UpperCaseName(HostNameAt(entry), upper) || !NumberOfName(upper.text, number, extension)) return;
    // Never grows the list here: a file the run has just created must not be left
    // unrecorded for want of memory (Prepare makes the room).
    if (numbers_.changed.size() == numbers_.changed.capacity()) {
        numbers_.built = false;
        numbers_.changed.clear();
        return;
    }
    numbers_.changed.push_back(number);
}

void NameTable::SetNumber(uint32_t number, bool taken) {
    const uint64_t bit = uint64_t{1} << (number & (kWordBits - 1));
    if (taken) {
        numbers_.words[number >> kWordShift] |= bit;
        return;
    }
    const auto found = numbers_.words.find(number >> kWordShift);
    if (found == numbers_.words.end()) return;
    found->second &= ~bit;
    if (found->second == 0) numbers_.words.erase(found);
}

void NameTable::BuildNumbers(std::string_view extension) {
    numbers_.words.clear();
    numbers_.changed.clear();
    numbers_.extension = extension;
    numbers_.changed.reserve(kFewChanges);
    numbers_.built = true;
    ForEachPresent([&](uint32_t entry) {
        uint32_t number = 0;
        std::string_view found;
        const DosName name = DosNameAt(entry);
        if (NumberOfName(name.text, number, found) && (found.empty() || found == extension) && IsFileAt(entry)) {
            SetNumber(number, true);
        }
    });
}

uint32_t NameTable::FirstFreeNumber(uint32_t from, std::string_view extension) {
    if (!numbers_.built || numbers_.extension != extension) {
        BuildNumbers(extension);
    } else {
        for (const uint32_t number : numbers_.changed) {
            const std::string digits = std::to_string(number);
            SetNumber(number, IsFileNamed(digits) ||
                                  (!extension.empty() && IsFileNamed(digits + "." + std::string(extension))));
        }
        numbers_.changed.clear();
    }
    uint32_t number = from;
    while (number < kBeyondDigits) {
        const auto found = numbers_.words.find(number >> kWordShift);
        if (found == numbers_.words.end()) return number;
        // The numbers below `number` in its word count as taken.
        const uint64_t below = (uint64_t{1} << (number & (kWordBits - 1))) - 1;
        const uint64_t taken = found->second | below;
        if (taken != ~uint64_t{0}) return (number & ~(kWordBits - 1)) + static_cast<uint32_t>(std::countr_zero(~taken));
        number = (number | (kWordBits - 1)) + 1;
    }
    return number;
}

// After a change of the run's own the directory's timestamps have moved for it: they are
// taken as the ones of the table, unless the directory is another one by now.
void NameTable::TakeOwnStamp() {
    if (watch_ != kNoWatch && watchSeesAll_) return;  // the timestamps are not looked at
    const DirectoryStamp now = StampOf(directory_);
    if (now.SameDirectory(stamp_)) {
        stamp_ = now;
    } else {
        stale_ = true;
    }
}

void NameTable::NameEntries(std::vector<std::string> hostNames) {
    std::vector<uint32_t> numbers;
    numbers.reserve(hostNames.size());
    for (const std::string& host : hostNames) numbers.push_back(EntryOf(host));
    NameNumbered(std::move(numbers));
}

// Names these entries (those without a name) in bytewise order of their host names. The
// entries that need an alias are moved to the front of the list as they are met.
void NameTable::NameNumbered(std::vector<uint32_t> numbers) {
    const auto byHost = [this](uint32_t a, uint32_t b) { return HostNameAt(a) < HostNameAt(b); };
    std::sort(numbers.begin(), numbers.end(), byHost);
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    size_t needAlias = 0;
    for (const uint32_t number : numbers) {
        if (entries_[number].naming != kUnnamed) continue;
        DosName upper;
        if (UpperCaseName(HostNameAt(number), upper) && IsValidDosName(upper.text) &&
            EntryNamed(upper.text) == kNoEntry) {
            Give(number, kUpperCase, 0);
        } else {
            numbers[needAlias++] = number;
        }
    }
    numbers.resize(needAlias);
    for (const uint32_t number : numbers) {
        const std::string_view host = HostNameAt(number);
        uint32_t& next = nextAlias_.NextOf(AliasOf(host, 1));
        for (; next <= kLargestAliasNumber; ++next) {
            if (EntryNamed(AliasOf(host, next).text) == kNoEntry) {
                Give(number, kAlias, next);
                ++next;
                break;
            }
        }
    }
}

void NameTable::Give(uint32_t number, Naming naming, uint32_t alias) {
    byDos_.Reserve(*this, &NameTable::DosKeyAt);
    Entry& entry = entries_[number];
    entry.naming = static_cast<uint32_t>(naming) & 0x3u;  // two bits hold every naming
    entry.alias = alias & 0xFFFFFFu;                      // 24 bits: more aliases than a folder holds
    byDos_.Insert(*this, &NameTable::DosKeyAt, number);
}

void NameTable::Record(std::string_view hostName, std::string_view dosName) {
    if (EntryNamed(dosName) != kNoEntry) return;  // a name belongs to one entry for good
    const uint32_t number = EntryOf(hostName);
    DosName upper;
    if (entries_[number].naming != kUnnamed || !UpperCaseName(hostName, upper)) return;  // an entry keeps its name
    if (std::string_view(upper.text) == dosName) Give(number, kUpperCase, 0);
}

void NameTable::Prepare(std::string_view hostName) {
    EntryOf(hostName);
    byDos_.Reserve(*this, &NameTable::DosKeyAt);
    std::vector<uint32_t>& changed = numbers_.changed;
    if (numbers_.built && changed.size() == changed.capacity() && changed.size() < kMostAppeared) {
        changed.reserve(2 * changed.capacity() + 1);
    }
}

uint32_t NameTable::EntryNamed(std::string_view dosName) const {
    return byDos_.Find(*this, &NameTable::DosKeyAt, dosName);
}

std::optional<std::string_view> NameTable::HostNameOf(std::string_view dosName) const {
    const uint32_t found = EntryNamed(dosName);
    if (found == kNoEntry) return std::nullopt;
    return HostNameAt(found);
}

DosName NameTable::DosNameOf(std::string_view hostName) const {
    const uint32_t found = NumberOf(hostName);
    return found == kNoEntry ? DosName{} : DosNameAt(found);
}

NameTable& NamesOf(const std::string& hostDirectory) { return Tables()[hostDirectory]; }

NameTable* ExistingNamesOf(const std::string& hostDirectory) {
    const auto found = Tables().find(hostDirectory);
    return found == Tables().end() ? nullptr : &found->second;
}

bool GiveBackWatches() {
    if (!WatchesOpen()) return false;
    // Each table drops its watch as if it were lost, which takes it off the list; nothing
    // here needs memory.
    while (!Watched().empty()) {
        const auto& [watch, tables] = *Watched().begin();
        WatchEvent lost;
        lost.watch = watch;
        lost.kind = WatchEvent::Lost;
        tables.back()->Take(lost);
    }
    CloseWatches();
    return true;
}

void ForgetNames() {
    Tables().clear();
    ForgetWatches();
}

}  // namespace platform::detail
