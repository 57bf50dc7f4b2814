#include "autosetting/EcouteChef.h"

#include "look/NombreDecimal.h"
#include "look/Texte.h"

#include <cmath>
#include <limits>

namespace kestrom::autoreglage
{

namespace
{
    /** A request number from whatever the link sent: numbers, and text that
        is a plain decimal number, are truncated and held to the int range; a
        NaN, other text, an object or nothing gives 0. */
    int entierDe (const juce::var& v)
    {
        double x = 0.0;
        if (v.isInt() || v.isBool())
            return (int) v;
        if (v.isInt64())
            x = (double) (juce::int64) v;
        else if (v.isDouble())
            x = (double) v;
        else if (! v.isString() || ! nombreDecimal (v.toString(), x))
            return 0;

        if (! std::isfinite (x))
            return 0;
        // Clamping precedes the cast, which would be undefined out of range: 3.9 gives 3 and 1e12
        // gives 2147483647.
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), std::trunc (x));
    }
}

EcouteChef::EcouteChef()
{
    controleur.fonctionCalcul = [this] (const juce::AudioBuffer<float>& extrait, double sampleRate) {
        juce::var requete;
        int numero = 0;
        {
            const std::lock_guard<std::mutex> garde (verrou);
            requete = demande;
            numero = n;
        }

        juce::var r;
        try
        {
            if (mesure)
                r = mesure (extrait, sampleRate, requete);
        }
        catch (...)
        {
            r = juce::var();
        }

        Resultat resultatCalcul;
        resultatCalcul.message = utf8 (messageMesure);

        if (auto* objet = r.getDynamicObject())
        {
            if (objet->hasProperty ("erreur"))
                resultatCalcul.erreur = objet->getProperty ("erreur").toString();
        }
        else
        {
            r = juce::var();
            resultatCalcul.erreur = utf8 (raisonMesure);
        }

        {
            // A result is kept only for the request it was made for.
            const std::lock_guard<std::mutex> garde (verrou);
            if (n == numero)
            {
                resultat = r;
                nFini = numero;
            }
        }

        return resultatCalcul;
    };
}

// controleur is declared after the data its worker uses, so it is destroyed first and joins the
// worker while verrou, demande and resultat still exist.
EcouteChef::~EcouteChef()
{
    stopTimer();
    enAttente.store (false);
}

//==============================================================================
void EcouteChef::recevoir (const juce::var& message, juce::AudioProcessorValueTreeState& p)
{
    if (message.getProperty ("type", {}).toString() != "ecoute-chef")
        return;

    {
        const std::lock_guard<std::mutex> garde (verrou);
        demande = message;
        n = entierDe (message.getProperty ("n", 0));
        // Clearing both keeps etat from reporting the previous result under the new number.
        resultat = juce::var();
        nFini = 0;
        debutMs = juce::Time::getMillisecondCounterHiRes();
    }

    parametres = &p;

    // A click is ignored during a computation, so the request waits for the timer. A further
    // request simply replaces the one waiting.
    if (controleur.etat() == Auto::Etat::calcul)
    {
        enAttente.store (true);
        startTimer (Auto::intervalleMs);
        return;
    }

    enAttente.store (false);
    stopTimer();
    relancer();
}

void EcouteChef::relancer()
{
    const auto e = controleur.etat();
    // From these two states the first click only returns to repos, by stopping or by restoring;
    // the second starts the listen. From repos or echec one click is enough.
    if (e == Auto::Etat::ecoute || e == Auto::Etat::applique)
        controleur.cliquer (*parametres);
    controleur.cliquer (*parametres);
}

void EcouteChef::timerCallback()
{
    if (! enAttente.load())
    {
        stopTimer();
        return;
    }

    if (controleur.etat() == Auto::Etat::calcul)
        return;

    enAttente.store (false);
    stopTimer();

    if (parametres != nullptr)
        relancer();
}

//==============================================================================
double EcouteChef::debutDemandeMs() const
{
    const std::lock_guard<std::mutex> garde (verrou);
    return debutMs;
}

juce::var EcouteChef::etat() const
{
    juce::var r;
    int numero = 0, numeroFini = 0;
    double debut = 0.0;
    {
        const std::lock_guard<std::mutex> garde (verrou);
        r = resultat;
        numero = n;
        numeroFini = nFini;
        debut = debutMs;
    }

    if (numero == 0 || ! (debut > 0.0))
        return {};

    auto objet = std::make_unique<juce::DynamicObject>();
    objet->setProperty ("n", numero);

    const bool attente = enAttente.load();
    const auto e = controleur.etat();
    const auto* res = r.getDynamicObject();

    if (! attente && numeroFini == numero && res != nullptr)
    {
        objet->setProperty ("fini", true);
        if (res->hasProperty ("erreur"))
            objet->setProperty ("erreur", res->getProperty ("erreur"));
        else
            objet->setProperty ("resultat", r);
    }
    else if (! attente && e == Auto::Etat::echec)
    {
        const auto raison = Auto::raisonDe (controleur.message());
        objet->setProperty ("fini", true);
        objet->setProperty ("erreur", raison);
    }
    else
    {
        objet->setProperty ("fini", false);
        objet->setProperty ("phase", attente || e == Auto::Etat::calcul ? "calcul" : "ecoute");
        objet->setProperty ("progression", (double) controleur.progression());
    }

    return juce::var (objet.release());
}

}  // namespace kestrom::autoreglage
