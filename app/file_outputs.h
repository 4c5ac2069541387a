// The files a run writes at the user's asking, as outputs of the run (run_outputs.h): --record's
// recording, --capture's frames and --gif's animation. The page has no files and goes without.
#pragma once

#include <string>

#include "app/run_outputs.h"

// The files, each "" for none: --record's, --capture's folder and --gif's.
struct OutputRequest {
    std::string record;
    std::string capture;
    std::string gif;
};

// Adds the files asked for, the recording first: one that cannot take its first line ends the
// run before anything else is written.
void add_file_outputs(RunOutputs& outputs, const OutputRequest& request);
