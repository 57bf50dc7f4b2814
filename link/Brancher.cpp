#include "link/Brancher.h"
#include "link/Json.h"

#include <cmath>

namespace kestrom::reseau
{
    juce::var listeParametres (juce::AudioProcessorValueTreeState& parametres)
    {
        juce::Array<juce::var> liste;

        for (auto* p : parametres.processor.getParameters())
        {
            auto* r = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (r == nullptr)
                continue;

            const float v = r->getValue();
            auto texte = r->getCurrentValueAsText();
            const auto unite = r->getLabel();
            // Some parameter texts already end with their unit, so it is added only when missing:
            // "3.0" with label "dB" becomes "3.0 dB", while "3.0 dB" stays unchanged.
            if (unite.isNotEmpty() && ! texte.endsWith (unite))
                texte << " " << unite;

            liste.add (objet ({ { "id", r->getParameterID() },
                                { "nom", r->getName (40) },
                                { "valeur", (double) v },
                                { "brut", (double) r->convertFrom0to1 (v) },
                                { "texte", texte },
                                { "pas", r->getNumSteps() } }));
        }

        return liste;
    }

    namespace
    {
        void poser (juce::RangedAudioParameter& p, float normalise)
        {
            p.beginChangeGesture();
            p.setValueNotifyingHost (normalise);
            p.endChangeGesture();
        }
    }

    void brancher (Membre& membre, juce::AudioProcessorValueTreeState& parametres)
    {
        membre.fournirParametres = [&parametres] { return listeParametres (parametres); };

        membre.surValeur = [&parametres] (const juce::String& id, float v) {
            auto* p = parametres.getParameter (id);
            if (p != nullptr && std::isfinite (v))
                poser (*p, juce::jlimit (0.0f, 1.0f, v));
        };

        membre.surBrut = [&parametres] (const juce::String& id, float v) {
            auto* p = parametres.getParameter (id);
            if (p == nullptr || ! std::isfinite (v))
                return;

            const auto& plage = p->getNormalisableRange();
            poser (*p, p->convertTo0to1 (juce::jlimit (plage.start, plage.end, v)));
        };
    }
}
