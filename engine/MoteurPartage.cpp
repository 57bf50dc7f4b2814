// What the engine shares with other threads: their requests (seed, restore,
// forget), taken up at the next frame, and what it publishes for them.

#include "engine/Moteur.h"

#include <sched.h>

namespace debruiteur
{

namespace
{
    constexpr int periodePublication = 4;  // spectra are published every 4 frames
}

void Moteur::prendreVerrou() const noexcept
{
    while (verrou.exchange (true, std::memory_order_acquire))
        sched_yield();
}

std::vector<double> Moteur::versPuissances (const Profil& profil) const
{
    const auto r = reechantillonner (profil, decoupage.pasHz(), decoupage.nbCases);
    std::vector<double> p ((size_t) decoupage.nbCases);
    for (size_t k = 0; k < p.size(); ++k)
        p[k] = decoupage.puissanceDe (r.dsp[k]);
    return p;
}

//==============================================================================
void Moteur::amorcer (const Profil& profil)
{
    if (! profil.estValide())
        return;

    prendreVerrou();
    amorce = versPuissances (profil);
    requetes.fetch_or (requeteAmorce, std::memory_order_relaxed);
    rendreVerrou();
}

void Moteur::restaurer (const Profil& profil)
{
    if (! profil.estValide())
        return;

    prendreVerrou();
    auto r = reechantillonner (profil, decoupage.pasHz(), decoupage.nbCases);
    restauration.resize ((size_t) decoupage.nbCases);
    for (size_t k = 0; k < restauration.size(); ++k)
        restauration[k] = decoupage.puissanceDe (r.dsp[k]);
    restaurationSecondes = profil.secondes;

    // The published copy is the restored profile from now on.
    profilAppris = std::move (r.dsp);
    profilApprisPasHz = decoupage.pasHz();
    profilApprisSecondes = profil.secondes;
    profilApprisPresent = true;
    apprisInstalle = true;

    // Restoring seeds the tracker too, so it supersedes an earlier seed and
    // an earlier forget; a seed asked afterwards still applies after it.
    auto r2 = requetes.load (std::memory_order_relaxed);
    r2 = (r2 & ~(uint32_t) (requeteOubli | requeteAmorce)) | requeteRestauration;
    requetes.store (r2, std::memory_order_relaxed);
    rendreVerrou();
}

void Moteur::oublier()
{
    prendreVerrou();
    profilApprisPresent = false;
    apprisInstalle = false;
    auto r = requetes.load (std::memory_order_relaxed);
    r = (r & ~(uint32_t) requeteRestauration) | requeteOubli;
    requetes.store (r, std::memory_order_relaxed);
    rendreVerrou();
}

void Moteur::appliquerRequetes() noexcept
{
    const auto r = requetes.load (std::memory_order_relaxed);

    if ((r & requeteOubli) != 0)
        apprentissage.oublier();

    if ((r & requeteRestauration) != 0)
    {
        apprentissage.installer (restauration, restaurationSecondes);
        apprentissage.marquerPublie();  // the caller has already written the published copy
        // A reopened project starts from its learned noise rather than warming up.
        amorcerSuivi (restauration);
    }

    if ((r & requeteAmorce) != 0)
        amorcerSuivi (amorce);

    requetes.store (0, std::memory_order_relaxed);
}

void Moteur::reprendreRequetes (const Decoupage& ancien, const Profil& estimationPrecedente)
{
    // Called by preparer() under the flag, after the learned profile was
    // brought to the new bins: what was asked of the old framing still holds.
    const auto K = (size_t) decoupage.nbCases;
    const auto enAttente = requetes.load (std::memory_order_relaxed);
    requetes.store (0, std::memory_order_relaxed);
    restauration.assign (K, 0.0);

    Profil graine;
    if ((enAttente & requeteAmorce) != 0 && amorce.size() == (size_t) ancien.nbCases)
        graine = profilDe (amorce, ancien);  // the newest request: a seed, in the old bins

    if (graine.estValide())
    {
        amorce = versPuissances (graine);
    }
    else if ((enAttente & requeteRestauration) != 0 && apprentissage.actif())
    {
        // A project loaded before this preparation: its learned noise, now in
        // the new bins, seeds the tracker, over any older estimate.
        amorce = apprentissage.bruit();
        apprentissage.fixerSecondes (restaurationSecondes);
    }
    else if (estimationPrecedente.estValide())
    {
        amorce = versPuissances (estimationPrecedente);
    }
    else
    {
        amorce.assign (K, 0.0);
        return;
    }

    requetes.store (requeteAmorce, std::memory_order_relaxed);
}

//==============================================================================
void Moteur::publierProfilAppris() noexcept
{
    if (! essayerVerrou())
        return;

    if (profilAppris.size() == (size_t) decoupage.nbCases)
    {
        const double echelle = decoupage.versDensite();
        for (size_t k = 0; k < (size_t) decoupage.nbCases; ++k)
            profilAppris[k] = (float) (apprentissage.bruit()[k] * echelle);

        profilApprisPasHz = decoupage.pasHz();
        profilApprisSecondes = apprentissage.secondes();
        profilApprisPresent = true;
        apprentissage.marquerPublie();
    }

    rendreVerrou();
}

void Moteur::publierSpectres() noexcept
{
    if (comptePublication >= periodePublication - 1 && essayerVerrou())
    {
        const double echelle = decoupage.versDensite();
        const auto& bruitEstime = bruitSuiviActif();
        for (size_t k = 0; k < (size_t) decoupage.nbCases; ++k)
        {
            bruitUtilise[k] = (float) (bruitCourant[k] * echelle);
            bruitSuivi[k] = (float) (bruitEstime[k] * echelle);
        }
        pasHzPublie = decoupage.pasHz();
        spectresPublies = true;
        suiviPret = suiviPretActif();
        rendreVerrou();
        comptePublication = 0;
    }
    else
    {
        ++comptePublication;
    }
}

//==============================================================================
void Moteur::copierSpectres (SpectresBruit& dans) const
{
    prendreVerrou();
    dans.publies = spectresPublies;
    dans.suiviPret = suiviPret;
    dans.pasHz = pasHzPublie;
    dans.utilise.assign (bruitUtilise.begin(), bruitUtilise.end());
    dans.bruitSuivi.assign (bruitSuivi.begin(), bruitSuivi.end());
    rendreVerrou();
}

Profil Moteur::copierProfilAppris() const
{
    Profil profil;
    prendreVerrou();
    if (profilApprisPresent)
        profil = Profil { profilApprisPasHz, profilAppris, profilApprisSecondes };
    rendreVerrou();
    return profil;
}

Profil Moteur::copierSuivi() const
{
    Profil profil;
    prendreVerrou();
    if (suiviPret)
        profil = Profil { pasHzPublie, bruitSuivi, 0.0f };
    rendreVerrou();
    return profil;
}

}  // namespace debruiteur
