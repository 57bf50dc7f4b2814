#pragma once

namespace debruiteur
{

/** Which noise tracker the engine runs, chosen when it is prepared. */
enum class MethodeSuivi
{
    minimums,  ///< minimum statistics over about five seconds (SuiviBruit): the calmest on a steady noise; the default
    rapide     ///< speech-presence-driven MMSE estimate (SuiviRapide): follows a noise whose level moves within a second
};

}  // namespace debruiteur
