#include "processor/FilMesures.h"
#include "link/Json.h"

#include <cmath>

DebruiteurProcessor::FilMesures::FilMesures (DebruiteurProcessor& p)
    // Linux keeps 15 bytes of a thread's name and refuses a longer one.
    : juce::Thread ("Velourin mesure"), processeur (p)
{
}

DebruiteurProcessor::FilMesures::~FilMesures()
{
    // Stopping also wakes the wait() in run(), so the thread need not sleep out its period.
    stopThread (2000);
    finDeFil.attendre();
}

DebruiteurProcessor::FilMesures::Prise DebruiteurProcessor::FilMesures::prendre() noexcept
{
    Prise p;
    p.crete = processeur.publication.creteEntree.exchange (0.0f);
    p.reductionCrete = processeur.publication.reductionCrete.exchange (0.0f);
    p.energieAvant = processeur.publication.energieAvant.exchange (0.0);
    p.energieApres = processeur.publication.energieApres.exchange (0.0);
    p.echantillons = processeur.publication.nbEchantillons.exchange (0);
    return p;
}

juce::var DebruiteurProcessor::FilMesures::mesures (const Prise& p, float bruitDb, const juce::var* etatEcoute)
{
    double reduction = 0.0;
    if (p.energieAvant > 1e-20 && p.energieApres > 1e-30)
        reduction = std::max (0.0, 10.0 * std::log10 (p.energieAvant / p.energieApres));

    float entree = Publication::niveauNulDb;
    if (p.crete > 0.0f)
        entree = std::max (Publication::niveauNulDb, 20.0f * std::log10 (p.crete));

    auto message = kestrom::reseau::objet ({ { "type", "mesures" },
                                             { "entree", (double) entree },
                                             { "bruit", (double) (std::isfinite (bruitDb) ? bruitDb : Publication::niveauNulDb) },
                                             { "reduction", reduction },
                                             { "reductionCrete", (double) p.reductionCrete } });
    if (etatEcoute != nullptr)
        message.getDynamicObject()->setProperty ("ecouteChef", *etatEcoute);
    return message;
}

bool DebruiteurProcessor::FilMesures::etatDemande (double maintenant, juce::var& etat) const
{
    // A measurement request is reported on for two minutes after it was made.
    const double debut = processeur.ecouteChef.debutDemandeMs();
    // A start time of zero or less counts as no request.
    if (debut <= 0.0 || maintenant - debut >= dureeEtatDemandeMs)
        return false;
    etat = processeur.ecouteChef.etat();
    return true;
}

void DebruiteurProcessor::FilMesures::run()
{
    const kestrom::reseau::FinDeFil::Marque marque (finDeFil);
    while (! threadShouldExit())
    {
        wait (periodeMs);
        if (threadShouldExit())
            break;

        const double maintenant = juce::Time::getMillisecondCounterHiRes();
        // Taken on every pass, so each message covers only the time since the previous one.
        const auto prise = prendre();

        auto& membre = processeur.membre;
        if (! membre.estRelie())
            continue;

        juce::var etat;
        const bool demande = etatDemande (maintenant, etat);
        const bool joue = maintenant - processeur.publication.dernierSignalMs.load() < signalRecentMs;

        if (joue && prise.echantillons > 0)
            membre.envoyer (mesures (prise, processeur.moteur.bruitDb.load(), demande ? &etat : nullptr));
        else if (demande)
            membre.envoyer (kestrom::reseau::objet ({ { "type", "ecoute-chef" }, { "ecouteChef", etat } }));
    }
}
