#pragma once

#include "cli/Options.h"

#include <functional>

namespace velourin
{

/** Many recordings cleaned into one folder (--output-dir), each by a run of
    its own: a child process given the same options with one input and its
    output, so each file gets exactly the bits it gets alone, and its output
    is written as a single run writes it (put in place when complete,
    nothing left on failure). Up to `nbTaches` run at once; one progress
    line for the whole batch. A file that fails is named with its reason and
    the others go on; the batch then ends with status 1. A signal stops
    every run (they remove what they had started) and the batch exits with
    128 + the signal; the files already written stay.

    `traiterUn` runs in the child and gives its exit status. It must be
    called before anything starts a thread in this process (JUCE included):
    the children are forked. */
int traiterLot (const Options& options, const std::function<int (const Options&)>& traiterUn);

}  // namespace velourin
