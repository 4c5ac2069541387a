// The page's runs, apart from the browser's glue (web_main.cpp) so that native tests play them:
// a run of the player's or a link's script watched, each with the outputs of any run
// (run_outputs.h) but files, which the page has none of; at a normal end the canvas keeps the
// last picture, dimmed, with what happened and the tally. The page keeps the tally of the
// player's jumps across visits, the last run's recording to share, and what it said.
#pragma once

#include <string>
#include <string_view>

#include "app/end_texts.h"
#include "runtime/platform.h"
#include "runtime/timeline.h"

class PageSession {
  public:
    // Plays the player's jump, or watches the script; nothing while a run plays. Whether it
    // played.
    bool play(Platform& platform, const RunScript* script);
    // Watches the link's script, given whole as its bytes, read as the program reads a file's;
    // one that does not read starts nothing, and replay_error() says why.
    bool play_link(Platform& platform, std::string_view bytes);

    // Why the last link did not read ("the link:3: the line holds a NUL byte"), "" when it did.
    const std::string& replay_error() const { return replay_error_; }
    // What the end of the last run said ("You survived!"), "" after one that did not end
    // normally.
    const std::string& outcome_text() const { return outcome_text_; }
    // The script of the last run that ended, "" before any.
    const std::string& recording() const { return recording_; }
    // The player's jumps in this browser; counts that cannot be are taken as none.
    const Tally& tally() const { return tally_; }
    void set_tally(const Tally& tally);

  private:
    bool running_ = false;  // one run at a time
    Tally tally_;
    std::string recording_;
    std::string outcome_text_;
    std::string replay_error_;
};
