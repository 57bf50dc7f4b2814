#include "autosetting/Auto.h"
#include "look/Texte.h"

#include <cmath>

namespace kestrom::autoreglage
{

Auto::Auto()
    : horloge ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
}

// The timer stops first so that no callback launches another worker. The join is needed because
// the worker writes to members through this, and destroying a joinable std::thread terminates the
// program.
Auto::~Auto()
{
    stopTimer();
    enEcoute.store (false);
    joindre();
}

void Auto::joindre()
{
    if (fil.joinable())
        fil.join();
}

//==============================================================================
void Auto::preparer (double sampleRate, int numChannels)
{
    const std::lock_guard<std::mutex> garde (verrou);

    const int canaux = juce::jlimit (1, 2, numChannels);
    // An unusable rate becomes 0, which gives a capacity of 0, and cliquer then answers with
    // raisonPasPret.
    const double f = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 0.0;
    const double echantillons = std::ceil (dureeEcoute * f);
    // The comparison is made in double because casting a value beyond the int range is undefined.
    // 48000 Hz gives 288000 samples; a length that does not fit gives 0.
    const int taille = echantillons < (double) std::numeric_limits<int>::max() ? (int) echantillons : 0;

    // Within 0.5 Hz on the same channels a listen in progress goes on, on the
    // capture sized for the first rate: ceil(6 x rate) may differ by a few
    // samples (48000.5 Hz gives 288003), which is not worth a restart.
    if (std::abs (f - frequence) <= 0.5 && capture.getNumChannels() == canaux && capaciteCapture.load() > 0)
        return;

    // Closes the capture before the buffer changes, so that a block arriving from here on returns
    // at ecouter's first test.
    enEcoute.store (false);
    if (capture.getNumChannels() != canaux || capture.getNumSamples() != taille)
    {
        capture.setSize (canaux, taille, false, false, false);
        capture.clear();
    }
    canauxCapture.store (canaux);
    capaciteCapture.store (taille);
    longueurTroncon.store (PorteSilence::longueurTroncon (f));
    frequence = f;
    nbCaptures.store (0);
    // A new number makes ecouter restart the gate with the span length stored above.
    numeroEcoute.fetch_add (1);
}

void Auto::ecouter (const juce::AudioBuffer<float>& input) noexcept
{
    // The acquire pairs with the release store in cliquer: once the flag is seen, so are the count
    // put back to 0 and the new listen number.
    if (! enEcoute.load (std::memory_order_acquire))
        return;

    const int entrees = input.getNumChannels();
    const int longueur = input.getNumSamples();
    const int capacite = capaciteCapture.load (std::memory_order_relaxed);
    int pris = nbCaptures.load (std::memory_order_relaxed);

    if (entrees <= 0 || longueur <= 0 || pris >= capacite)
        return;

    // A new listen starts its spans afresh.
    const auto numero = numeroEcoute.load (std::memory_order_acquire);
    // The gate's state belongs to the audio thread, so a click only changes the number and the
    // restart happens here, at the next block captured.
    if (numero != numeroPorte)
    {
        numeroPorte = numero;
        porte.recommencer (longueurTroncon.load (std::memory_order_relaxed));
    }

    // Silence does not count towards the six seconds; a block flagged as
    // cleared is silence.
    const int canaux = std::min (canauxCapture.load (std::memory_order_relaxed), capture.getNumChannels());
    float* vers[2] = { capture.getWritePointer (0), canaux > 1 ? capture.getWritePointer (1) : nullptr };
    const int apres = porte.ajouter (input.hasBeenCleared() ? nullptr : input.getArrayOfReadPointers(), entrees, longueur,
                                     vers, std::min (canaux, 2), capacite, pris);

    // Published after the samples; a click that restarted the count meanwhile wins.
    if (apres != pris && nbCaptures.compare_exchange_strong (pris, apres, std::memory_order_release, std::memory_order_relaxed)
        && apres >= capacite)
        enEcoute.store (false, std::memory_order_relaxed);
}

//==============================================================================
void Auto::cliquer (juce::AudioProcessorValueTreeState& p)
{
    parametres = &p;

    switch (etat())
    {
        case Etat::repos:
        case Etat::echec:
            if (capaciteCapture.load() > 0 && fonctionCalcul)
            {
                nbCaptures.store (0);
                numeroEcoute.fetch_add (1, std::memory_order_release);
                debutMs = horloge();
                poserTexte ({});
                changerEtat (Etat::ecoute);
                enEcoute.store (true, std::memory_order_release);
                startTimer (intervalleMs);
            }
            else
            {
                echouer (utf8 (raisonPasPret));
            }
            break;

        case Etat::ecoute:
            enEcoute.store (false);
            stopTimer();
            changerEtat (Etat::repos);
            poserTexte (utf8 (texteArrete));
            break;

        case Etat::calcul:
            break;

        case Etat::applique:
            poser (avant);
            avant.clear();
            changerEtat (Etat::repos);
            poserTexte (utf8 (texteRemis));
            break;
    }
}

float Auto::progression() const noexcept
{
    const int capacite = capaciteCapture.load();
    return capacite > 0 ? (float) nbCaptures.load() / (float) capacite : 0.0f;
}

juce::String Auto::message() const
{
    const std::lock_guard<std::mutex> garde (verrou);
    return texte;
}

void Auto::poserTexte (const juce::String& t)
{
    const std::lock_guard<std::mutex> garde (verrou);
    texte = t;
}

void Auto::echouer (const juce::String& raison)
{
    enEcoute.store (false);
    avant.clear();
    poserTexte (texteEchec (raison));
    changerEtat (Etat::echec);
    stopTimer();
}

//==============================================================================
void Auto::timerCallback()
{
    switch (etat())
    {
        case Etat::ecoute:
        {
            double f;
            {
                const std::lock_guard<std::mutex> garde (verrou);
                f = frequence;
            }

            const double ecouleS = (horloge() - debutMs) / 1000.0;
            if (nbCaptures.load() < capaciteCapture.load() && ecouleS < dureeMaximale)
                return;

            enEcoute.store (false);
            const int compte = nbCaptures.load (std::memory_order_acquire);

            if (compte < (int) (f * dureeMinimale))
            {
                echouer (utf8 (raisonRienEntendu));
                return;
            }

            changerEtat (Etat::calcul);
            lancerCalcul (compte);
            return;
        }

        case Etat::calcul:
        {
            if (! calculFini.load (std::memory_order_acquire))
                return;

            joindre();
            calculFini.store (false);

            if (resultat.erreur.isNotEmpty())
            {
                echouer (resultat.erreur);
                return;
            }

            avant.clear();
            if (parametres != nullptr)
                for (const auto& [id, valeur] : resultat.reglages)
                    if (auto* p = parametres->getParameter (id))
                        avant.emplace_back (id, p->convertFrom0to1 (p->getValue()));

            poser (resultat.reglages);
            poserTexte (resultat.message);
            changerEtat (Etat::applique);
            stopTimer();
            return;
        }

        case Etat::repos:
        case Etat::applique:
        case Etat::echec:
            stopTimer();
            return;
    }
}

void Auto::lancerCalcul (int compte)
{
    // At most one worker: the previous one (already picked up) is joined first.
    joindre();

    double f;
    {
        const std::lock_guard<std::mutex> garde (verrou);
        // The capture may have been resized by a prepare since the count was read.
        const int canaux = capture.getNumChannels();
        const int n = juce::jlimit (0, capture.getNumSamples(), compte);
        copie.setSize (canaux, n, false, false, true);
        for (int c = 0; c < canaux; ++c)
            copie.copyFrom (c, 0, capture, c, 0, n);
        f = frequence;
    }

    calculFini.store (false);
    fil = std::thread ([this, f] {
        auto r = calculer (copie, f);
        resultat = std::move (r);
        calculFini.store (true, std::memory_order_release);
    });
}

Resultat Auto::calculer (const juce::AudioBuffer<float>& extrait, double sampleRate) const
{
    try
    {
        if (fonctionCalcul)
            return fonctionCalcul (extrait, sampleRate);
    }
    catch (...)
    {
    }

    Resultat r;
    r.erreur = utf8 (raisonCalcul);
    return r;
}

template <typename Liste>
void Auto::poser (const Liste& liste)
{
    if (parametres == nullptr)
        return;

    for (const auto& [id, valeur] : liste)
    {
        auto* p = parametres->getParameter (id);
        // An unknown id or a non-finite value is skipped and the rest of the list is still
        // applied.
        if (p == nullptr || ! std::isfinite ((double) valeur))
            continue;

        const auto& plage = p->getNormalisableRange();
        // Values are held to the parameter's own range before normalising: on a range of 0 to 24,
        // 30 is set as 24.
        const float borne = juce::jlimit (plage.start, plage.end, (float) valeur);
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (borne));
        p->endChangeGesture();
    }
}

}  // namespace kestrom::autoreglage
