#pragma once

#include <juce_core/juce_core.h>

namespace velourin
{

/** The reason a system call failed, in French: the C library speaks English
    here (no French locale is installed, nor asked for). The errors a user
    meets writing or reading files are translated; any other keeps the
    library's text. */
juce::String raisonSysteme (int numero);

}  // namespace velourin
