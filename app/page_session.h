// The page's runs, apart from the browser's glue (web_main.cpp) so that native tests play them:
// a run of the player's or a link's script watched, each with the outputs of any run
// (run_outputs.h) but files, which the page has none of; at a normal end the canvas keeps the
// last picture, dimmed, with what happened and the tally. The page keeps the tally of the
// player's jumps across visits, the last run's recording to share, and what it said.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/end_texts.h"
#include "runtime/platform.h"
#include "runtime/timeline.h"

class ReplayPlatform;
struct ReplayPosition;

class PageSession {
  public:
    // on_position hears where a replay stands whenever that changes.
    explicit PageSession(std::function<void(const ReplayPosition&)> on_position = {})
        : on_position_(std::move(on_position)) {}

    // Plays the player's jump, or watches the script under the player's keys and the page's
    // replay controls; nothing while a run plays. Whether it played.
    // A replay's length, when known already, spares playing it unseen to learn it.
    bool play(Platform& platform, const RunScript* script,
              std::optional<int64_t> replay_length_ns = std::nullopt);
    // Watches the link's script, given whole as its bytes, read as the program reads a file's;
    // one that does not read starts nothing, and replay_error() says why. Its check is
    // check_link's, made apart (the page makes it in a second worker, so that the replay's first
    // picture does not wait for it), and its length comes with set_replay_length.
    bool play_link(Platform& platform, std::string_view bytes);
    // Reads the link's script as play_link does and holds its replay against what its recording
    // says it shows (replay_check()), learning the replay's length on the way (link_length_ns());
    // nothing while a run plays. Whether the script read.
    bool check_link(std::string_view bytes);
    // The length of the replay playing now, as check_link found it.
    void set_replay_length(int64_t length_ns);

    // Why the last link did not read ("the link:3: the line holds a NUL byte"), "" when it did.
    const std::string& replay_error() const { return replay_error_; }
    // What the check of the last link found when its replay departs from what its recording
    // says it shows, else "".
    const std::string& replay_check() const { return replay_check_; }
    // The length of the last link's replay that check_link found, 0 before any.
    int64_t link_length_ns() const { return link_length_ns_; }
    // The replay playing now, for the page's controls; null between replays.
    ReplayPlatform* active_replay() const { return active_replay_; }
    // What the end of the last run said ("You survived!"), "" after one that did not end
    // normally.
    const std::string& outcome_text() const { return outcome_text_; }
    // The script of the last run that ended, "" before any.
    const std::string& recording() const { return recording_; }
    // The player's jumps in this browser; counts that cannot be are taken as none.
    const Tally& tally() const { return tally_; }
    void set_tally(const Tally& tally);

  private:
    std::function<void(const ReplayPosition&)> on_position_;
    bool running_ = false;  // one run at a time
    ReplayPlatform* active_replay_ = nullptr;
    Tally tally_;
    std::string recording_;
    std::string outcome_text_;
    std::string replay_error_;
    std::string replay_check_;
    int64_t link_length_ns_ = 0;
};
