#pragma once

#include <juce_core/juce_core.h>

namespace velourin
{

/** The reason a system call failed, in French: the C library speaks English
    here (no French locale is installed, nor asked for). The errors a user
    meets reading and writing files are said in words; any other by its
    symbolic name ("erreur système EHWPOISON"), never in English. */
juce::String raisonSysteme (int numero);

}  // namespace velourin
