#pragma once

#include "analysis/AnalyseBruit.h"
#include "autosetting/Resultat.h"

#include <juce_core/juce_core.h>

namespace velourin
{

/** The analysis and the settings proposed, as lines for a person (French). */
juce::String rapportTexte (const debruiteur::AnalyseBruit& analyse, const kestrom::autoreglage::Resultat& resultat);

/** The same as one JSON object: the analysis's fields, "reglages", "message", "erreur". */
juce::String rapportJson (const debruiteur::AnalyseBruit& analyse, const kestrom::autoreglage::Resultat& resultat);

}  // namespace velourin
