#include "app/replays.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "app/files/files.h"
#include "app/folders.h"
#include "app/kept_jumps.h"
#include "message/printable.h"

namespace {

constexpr std::string_view kUnfinished = "_unfinished.txt";
constexpr size_t kStampLength = 19;  // YYYY-MM-DD_HH-MM-SS
// The largest N of a name: what parse_kept_jump_name reads back.
constexpr int kMaxSequence = 999;
constexpr JumpOutcome kOutcomes[] = {JumpOutcome::unfinished, JumpOutcome::landed,
                                     JumpOutcome::crashed, JumpOutcome::quit, JumpOutcome::error};

const char kSeparator = files::kSeparator;

// Whether the file name is one the program gives a recording: the shape of the name, a date
// and time that can be, and an N from 2.
bool is_recording_name(std::string_view name) {
    const std::optional<KeptJumpName> parts = parse_kept_jump_name(name);
    if (!parts) return false;
    if (name.size() > kStampLength && name[kStampLength] == '-' && parts->sequence < 2)
        return false;
    return parts->month >= 1 && parts->month <= 12 && parts->day >= 1 && parts->day <= 31 &&
           parts->hour <= 23 && parts->minute <= 59 && parts->second <= 60;
}

struct PrunedEntry {
    int64_t written_ns = 0;
    std::string name;
};

// The newest first; equal times by name, the later first.
void sort_newest_first(std::vector<PrunedEntry>& entries) {
    std::sort(entries.begin(), entries.end(), [](const PrunedEntry& a, const PrunedEntry& b) {
        if (a.written_ns != b.written_ns) return a.written_ns > b.written_ns;
        return a.name > b.name;
    });
}

// Whether a recording of the stem (the folder, the date and time and any -N), whatever its
// outcome, is there.
bool stem_taken(const std::string& stem) {
    return std::any_of(std::begin(kOutcomes), std::end(kOutcomes), [&](JumpOutcome outcome) {
        return files::name_taken(stem + "_" + outcome_word(outcome) + ".txt");
    });
}

std::time_t wall_clock() {
    return std::time(nullptr);
}

}  // namespace

namespace {

// Where the replays folder is: below the user's data folder (base, named by the variable
// base_name), the folders below.
struct FolderPlace {
    std::string base, base_name, below;
};

// Whether making the folder would make HOME: HOME is missing and the folder is in it.
bool makes_missing_home(const std::string& folder) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return false;
    const std::string base = trimmed(home);
    if (is_folder(base)) return false;
    return folder == base || folder.starts_with(base + kSeparator);
}

bool replays_place(FolderPlace& place, std::string& error) {
    files::DataFolder data;
    if (!files::user_data_folder(data, error)) return false;
    place = {trimmed(data.base), data.variable, data.below + "plummet" + kSeparator + "replays"};
    if (place.base == "/") place.base.clear();  // no "//" at the start of what is made below it
    return true;
}

}  // namespace

std::string replays_folder_path(std::string& error) {
    FolderPlace place;
    if (!replays_place(place, error)) return {};
    return place.base + kSeparator + place.below;
}

std::string replays_folder(std::string& error) {
    FolderPlace place;
    if (!replays_place(place, error)) return {};
    // HOME is never made: one that is not there is a mistake to tell. A missing XDG_DATA_HOME
    // is made, private to the user, as the XDG base directories ask; but not when that would
    // make a missing HOME.
    errno = 0;
    if (!place.base.empty() && !is_folder(place.base) && errno == ENOENT &&
        place.base_name == "XDG_DATA_HOME" && !makes_missing_home(place.base) &&
        !make_folders(place.base, FolderAccess::user_only)) {
        error = "cannot make " + place.base_name + " " + quoted_path(place.base) + ": " +
                std::strerror(errno);
        return {};
    }
    errno = 0;
    if (!place.base.empty() && !is_folder(place.base)) {
        error = place.base_name + " " + quoted_path(place.base) + " is no folder";
        if (errno != 0) error += std::string(" (") + std::strerror(errno) + ")";
        return {};
    }
    // Below the data folder, which is there: only the missing folders under it are made.
    const std::string folder = place.base + kSeparator + place.below;
    if (!make_folders(folder, FolderAccess::user_only)) {
        error = "cannot make " + quoted_path(folder) + ": " + std::strerror(errno);
        return {};
    }
    return folder;
}

KeptReplayFile create_replay_file(const std::string& folder, std::time_t started,
                                  std::string& error) {
    const std::tm local = files::local_time(started);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    errno = 0;
    for (int n = 1; n <= kMaxSequence; ++n) {
        std::string stem = folder + kSeparator + stamp;
        if (n > 1) {
            stem += '-';
            stem += std::to_string(n);
        }
        // A name none of whose outcomes is there, so that the renaming at the end finds its name
        // free (unless another plummet takes it meanwhile).
        if (stem_taken(stem)) continue;
        std::string path = stem + std::string(kUnfinished);
        // A recording never overwrites another.
        std::FILE* file = create_new_file(path, FolderAccess::user_only);
        if (file == nullptr && errno == EEXIST) continue;
        if (file == nullptr) break;
        return {file, std::move(path)};
    }
    error = "cannot make a recording in " + quoted_path(folder) + ": " +
            std::strerror(errno != 0 ? errno : EEXIST);
    return {};
}

std::string name_replay_outcome(const std::string& path, const std::string& outcome,
                                std::string& error) {
    const std::string name = last_part(path);
    const std::optional<KeptJumpName> parts = parse_kept_jump_name(name);
    if (!parts || parts->outcome != JumpOutcome::unfinished) {
        error = quoted_path(path) + " is no unfinished recording";
        return {};
    }
    // The folder and the date and time, without any -N.
    const std::string stamp = path.substr(0, path.size() - name.size() + kStampLength);
    for (int n = parts->sequence; n <= kMaxSequence; ++n) {
        std::string named = stamp;
        if (n > 1) {
            named += '-';
            named += std::to_string(n);
        }
        named += '_';
        named += outcome;
        named += ".txt";
        // Past its own N, a name none of whose outcomes is there (another plummet's unfinished
        // one will want it).
        if (n > parts->sequence && stem_taken(named.substr(0, named.size() - outcome.size() - 5)))
            continue;
        const int failed = files::rename_without_replacing(path, named);
        if (failed == 0) return named;
        if (failed != EEXIST) {
            error = std::strerror(failed);
            return {};
        }
    }
    error = std::strerror(EEXIST);
    return {};
}

void prune_replays(const std::string& folder, int kept, const std::string& spared) {
    // The folder's entries looked at and removed through the folder opened once, and never
    // through a link.
    files::OpenFolder open(folder);
    if (!open.is_open()) return;
    std::vector<PrunedEntry> entries;
    bool spared_there = false;
    for (files::FolderFile& file : open.regular_files()) {
        if (!is_recording_name(file.name)) continue;
        if (file.name == spared) {
            spared_there = true;
            continue;
        }
        entries.push_back({file.written_ns, std::move(file.name)});
    }
    const size_t room = static_cast<size_t>(std::max(0, kept - (spared_there ? 1 : 0)));
    if (entries.size() > room) {
        sort_newest_first(entries);
        for (size_t i = room; i < entries.size(); ++i)
            open.remove(entries[i].name);
    }
}

ReplayKeeper::ReplayKeeper(std::string folder, Clock clock)
    : folder_(std::move(folder)), clock_(clock != nullptr ? clock : wall_clock) {}

void ReplayKeeper::run_started(const TimeOfDay& start_time) {
    recording_ = std::make_unique<Recording>();
    file_ = {};
    tried_ = false;
    kept_path_.clear();
    recording_->run_started(start_time);
}

void ReplayKeeper::wait_started(const WaitStart& wait) {
    if (tried_ || folder_.empty() || !recording_ || wait.kind == WaitKind::end) return;
    tried_ = true;
    std::string error;
    file_ = create_replay_file(folder_, clock_(), error);
    if (file_.file == nullptr) {
        warn("this jump is not kept: " + error);
        return;
    }
    recording_->add_file(file_.file, file_.path);
    if (!recording_->error().empty()) {
        drop_file();  // not even the first line (a full disk)
        return;
    }
    prune_replays(folder_, kReplaysKept, last_part(file_.path));
}

void ReplayKeeper::key_taken(const TakenKey& key) {
    if (recording_) recording_->key_taken(key);
}

void ReplayKeeper::end_run(JumpOutcome outcome) {
    if (!recording_) return;
    recording_->finish();
    if (file_.path.empty()) return;
    if (!recording_->error().empty()) {
        drop_file();
        return;
    }
    std::string error;
    kept_path_ = name_replay_outcome(file_.path, outcome_word(outcome), error);
    if (kept_path_.empty()) {
        kept_path_ = file_.path;
        warn("the jump is kept as " + quoted_path(file_.path) +
             ", not named by its outcome: " + error);
    }
    file_ = {};
}

std::string ReplayKeeper::take_warning() {
    std::string warning = std::move(warning_);
    warning_.clear();
    return warning;
}

void ReplayKeeper::warn(const std::string& message) {
    if (warned_) return;
    warned_ = true;
    warning_ = message;
}

// A file that does not hold the whole run would replay another jump: it goes, and the message
// names the folder, which stays.
void ReplayKeeper::drop_file() {
    const std::optional<FileError> failure = recording_->file_error_of(file_.path);
    const std::string reason = failure ? failure->reason_text() : recording_->error();
    recording_->finish();
    std::remove(file_.path.c_str());
    warn("this jump is not kept: cannot write a recording in " + quoted_path(folder_) + ": " +
         reason);
    file_ = {};
}
