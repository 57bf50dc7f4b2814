#pragma once

// What the denoiser does to a voice in noise. The voice and the noise are
// synthesised separately (SignalVoix.h), mixed at a known SNR and processed by
// the real processor offline, latency compensated, so the output can be set
// against each part. The figures (dB), all taken from debutMesure on:
//   baisseBruit    input minus output level in the pauses between phrases
//   voix           output level minus the clean voice's level in voiced frames
//                  (includes the noise left in those frames)
//   voixCoherente  gain of the voice's own component in the output, by
//                  projection on the clean voice (blind to uncorrelated noise)
//   gainRsb        SNR of the output minus that of the input, error = x - voice,
//                  over every frame from debutMesure
//   gainRsbSeg     the same, as a segmental SNR over the voiced frames
//   ronflement     (hum cases) input minus output level of the hum lines in the pauses
//   musical        ln of the ratio of the residual's spectral kurtosis in the
//                  pauses, output over input: 0 for a residual as natural as
//                  the input noise, above 0 when isolated peaks (musical
//                  noise) stand out of it
//   attaque        the voice's own component lost over the first 40 ms of
//                  every syllable (by projection, as voixCoherente; above 0
//                  when lost): the gains open late or the noise estimate rose
//   ouverture      (burst cases) how far the gain opens during a short burst
//                  of noise in a pause: the pauses' drop minus the drop over
//                  the burst and the window after it, the largest over the
//                  bursts; ouvertureApres the same over the 0.3 s after
//                  (the noise estimate pulled down or up by the burst)
// The benchmark reports them; the tests hold a few of them as floors.

#include "tests/SignalVoix.h"
#include "cli/HoteHorsLigne.h"
#include "engine/FFTReelle.h"
#include "engine/MethodeSuivi.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qualite
{
    using banc::SignalVoix;

    constexpr double frequence = SignalVoix::frequence;
    constexpr size_t tailleTrame = 960;    // 20 ms measurement frames
    constexpr double debutMesure = 3.0;    // s; before it the noise tracker is still climbing to the noise
    constexpr double gardeAvant = 0.04;    // s before a syllable whose frames already see it (a window, 32 ms)
    constexpr double gardeApres = 0.20;    // s after a syllable for the gains to fall back (24 dB at 180 dB/s, plus a window)
    constexpr double seuilVoiseDb = 15.0;  // a frame is voiced when its clean voice is at most this far below the voice level
    constexpr double rsbSegMin = -10.0;    // dB, usual clamp of a frame's SNR in a segmental SNR
    constexpr double rsbSegMax = 35.0;

    constexpr double dureeAttaque = 0.04;  // s, a syllable's onset

    constexpr double fondamentaleRonflement = 50.0;
    constexpr int harmoniquesRonflement = 4;      // 50, 100, 150 and 200 Hz
    constexpr double niveauRonflementDb = -30.0;  // dBFS RMS of the four lines together (-36 each)
    constexpr double rsbRonflementDb = 20.0;      // of the white noise under the hum
    constexpr double niveauSouffleDb = -75.0;     // dBFS RMS of the hiss under the hum alone

    struct Reglage
    {
        const char* nom;
        std::vector<std::pair<const char*, float>> parametres;
        debruiteur::MethodeSuivi suivi = debruiteur::MethodeSuivi::minimums;
        bool recul = false;  ///< with hindsight, as the command line cleans a file
    };

    inline const std::vector<Reglage> reglagesTestes {
        { "defauts", {} },
        { "reduction24", { { "reduction", 24.0f } } },
    };

    /** How the noise's level moves over the recording. */
    enum class Variation
    {
        stable,
        balancementLent,    ///< +-10 dB, a sine of 6 s period
        balancementRapide,  ///< +-10 dB, a sine of 2 s period
        marche,             ///< +10 dB from 5 to 9 s
        bouffees            ///< +10 dB for 2, 3 or 4 hops in the middle of every pause between phrases
    };

    /** What the noise is. */
    enum class Source
    {
        couleur,         ///< noise of the case's colour (with hum on top for the hum cases)
        ronflementSeul,  ///< mains hum and its harmonics, nothing else
        brouhaha         ///< several other talkers
    };

    constexpr double ecartVariationDb = 10.0;
    constexpr double periodeLente = 6.0, periodeRapide = 2.0;  // s
    constexpr double debutMarche = 5.0, finMarche = 9.0;       // s
    constexpr double ecartBouffeeDb = 10.0;
    constexpr size_t pasBouffee = 384;           // samples, one hop of the engine at 48 kHz
    constexpr double pauseBouffee = 0.6;         // s, the least gap between phrases that gets a burst
    constexpr double suiteBouffee = 0.25;        // s after a burst still counted in its opening
    constexpr double recouvrementTrame = 0.032;  // s, a window: the frames that still see the burst
    constexpr int nbVoisinsBrouhaha = 4;         // talkers of the babble

    /** The noise's level at t, dB relative to its mean level. */
    inline double niveauVariationDb (Variation v, double t)
    {
        switch (v)
        {
            case Variation::balancementLent: return ecartVariationDb * std::sin (essai::deuxPi * t / periodeLente);
            case Variation::balancementRapide: return ecartVariationDb * std::sin (essai::deuxPi * t / periodeRapide);
            case Variation::marche: return t >= debutMarche && t < finMarche ? ecartVariationDb : 0.0;
            case Variation::stable:
            case Variation::bouffees: break;
        }
        return 0.0;
    }

    struct Cas
    {
        std::string nom;
        banc::Couleur couleur;
        double rsbDb;
        bool avecRonflement;
        Variation variation = Variation::stable;
        Source source = Source::couleur;
        double fondamentale = fondamentaleRonflement;  ///< Hz, for the hum alone
    };

    //==============================================================================
    /** The voice, shared by every case, and which of its frames count as voiced
        or as pause. Frames start at multiples of tailleTrame. */
    struct Reference
    {
        SignalVoix signal;
        std::vector<size_t> voisees, pauses, mesurees;  // frame starts; mesurees = every frame from debutMesure
        std::vector<SignalVoix::Syllabe> bouffees;      // the bursts of the burst cases, samples

        Reference()
        {
            const auto& v = signal.voix();
            const double seuil = std::pow (10.0, (SignalVoix::niveauVoixDb - seuilVoiseDb) / 10.0);
            const auto avant = (size_t) (gardeAvant * frequence), apres = (size_t) (gardeApres * frequence);
            const auto premiere = (size_t) (debutMesure * frequence);

            for (size_t debut = 0; debut + tailleTrame <= v.size(); debut += tailleTrame)
            {
                const size_t fin = debut + tailleTrame;
                const bool loinDeLaVoix = std::none_of (signal.syllabes().begin(), signal.syllabes().end(),
                                                        [&] (const auto& s) { return debut < s.fin + apres && s.debut < fin + avant; });

                if (banc::moyenneCarree (v, debut, fin) >= seuil)
                    voisees.push_back (debut);
                if (debut >= premiere)
                {
                    mesurees.push_back (debut);
                    if (loinDeLaVoix)
                        pauses.push_back (debut);
                }
            }

            // A burst in every long gap, once the gains have fallen after the voice
            // (2, 3 and 4 hops in turn), the pause going on long enough after it.
            const auto& s = signal.syllabes();
            for (size_t i = 1; i < s.size(); ++i)
                if ((double) (s[i].debut - s[i - 1].fin) >= pauseBouffee * frequence)
                {
                    const size_t longueur = pasBouffee * (2 + bouffees.size() % 3);
                    const size_t debut = s[i - 1].fin + apres;
                    if (debut >= premiere)
                        bouffees.push_back ({ debut, debut + longueur });
                }
        }

        /** The voiced frames from debutMesure on. */
        std::vector<size_t> voiseesMesurees() const
        {
            std::vector<size_t> r;
            for (auto d : voisees)
                if (d >= (size_t) (debutMesure * frequence))
                    r.push_back (d);
            return r;
        }
    };

    inline const Reference& reference()
    {
        static const Reference r;
        return r;
    }

    //==============================================================================
    inline double sommeCarres (const std::vector<float>& x, const std::vector<size_t>& trames)
    {
        double s = 0.0;
        for (auto d : trames)
            s += banc::moyenneCarree (x, d, d + tailleTrame) * (double) tailleTrame;
        return s;
    }

    /** Sum over the frames of (a - b)^2 and of a * b. */
    inline std::pair<double, double> ecartEtProduit (const std::vector<float>& a, const std::vector<float>& b,
                                                     const std::vector<size_t>& trames)
    {
        double ecart = 0.0, produit = 0.0;
        for (auto d : trames)
            for (size_t i = d; i < d + tailleTrame; ++i)
            {
                const double e = (double) a[i] - b[i];
                ecart += e * e;
                produit += (double) a[i] * b[i];
            }
        return { ecart, produit };
    }

    inline double rsbGlobalDb (const std::vector<float>& x, const std::vector<float>& voix, const std::vector<size_t>& trames)
    {
        return banc::versDb (sommeCarres (voix, trames)) - banc::versDb (ecartEtProduit (x, voix, trames).first);
    }

    inline double rsbSegmentaireDb (const std::vector<float>& x, const std::vector<float>& voix, const std::vector<size_t>& trames)
    {
        double somme = 0.0;
        for (auto d : trames)
        {
            const std::vector<size_t> une { d };
            somme += std::clamp (rsbGlobalDb (x, voix, une), rsbSegMin, rsbSegMax);
        }
        return somme / (double) std::max<size_t> (1, trames.size());
    }

    /** Power of the hum lines in x over the frames, each line's amplitude
        fitted against a sine and cosine of absolute time, so that frames
        scattered over the recording add up coherently. */
    inline double puissanceRonflement (const std::vector<float>& x, const std::vector<size_t>& trames)
    {
        double total = 0.0;
        size_t nb = 0;
        for (int h = 1; h <= harmoniquesRonflement; ++h)
        {
            const double w = essai::deuxPi * h * fondamentaleRonflement / frequence;
            double re = 0.0, im = 0.0;
            nb = 0;
            for (auto d : trames)
                for (size_t n = d; n < d + tailleTrame; ++n, ++nb)
                {
                    re += x[n] * std::cos (w * (double) n);
                    im += x[n] * std::sin (w * (double) n);
                }
            const double amplitude = 2.0 * std::hypot (re, im) / (double) nb;
            total += amplitude * amplitude / 2.0;
        }
        return total;
    }

    /** The kurtosis of a signal's spectral values over the frames: each
        frame's power spectrum (Hann window) over 100 Hz..10 kHz, every bin
        divided by the mean of the bins around it in the same frame, so that
        neither the noise's colour nor its level over time counts, only how
        peaky the spectrum is. 9 for Gaussian noise. */
    inline double kurtosisSpectrale (const std::vector<float>& x, const std::vector<size_t>& trames)
    {
        constexpr int M = 1024;
        constexpr int voisins = 8;  // bins each side of the local mean (about +-375 Hz)
        debruiteur::FFTReelle fft (M);
        std::vector<float> trame ((size_t) M, 0.0f);
        std::vector<std::complex<float>> spectre ((size_t) fft.getNbCases());
        std::vector<double> puissance (spectre.size());
        const int premiere = (int) std::ceil (100.0 * M / frequence), derniere = (int) (10000.0 * M / frequence);

        double m2 = 0.0, m4 = 0.0, n = 0.0;
        for (auto d : trames)
        {
            for (size_t i = 0; i < tailleTrame; ++i)
                trame[i] = (float) (x[d + i] * (0.5 - 0.5 * std::cos (essai::deuxPi * (double) i / tailleTrame)));
            fft.avant (trame.data(), spectre.data());
            for (size_t k = 0; k < spectre.size(); ++k)
                puissance[k] = std::norm (spectre[k]);

            for (int k = premiere; k <= derniere; ++k)
            {
                // The neighbourhood stops at the spectrum's ends: 100 Hz is
                // only a few bins from 0.
                const int debut = std::max (0, k - voisins), fin = std::min ((int) puissance.size() - 1, k + voisins);
                double local = 0.0;
                for (int j = debut; j <= fin; ++j)
                    local += puissance[(size_t) j];
                local /= fin - debut + 1;
                if (! (local > 0.0))
                    continue;
                const double u = puissance[(size_t) k] / local - 1.0;
                m2 += u * u;
                m4 += u * u * u * u;
                n += 1.0;
            }
        }
        return n > 0.0 && m2 > 0.0 ? (m4 / n) / ((m2 / n) * (m2 / n)) : 0.0;
    }

    /** Several other talkers, each a synthetic voice of its own, turned round
        by a different time so that they talk from the first second on. */
    inline const std::vector<float>& brouhaha()
    {
        static const auto somme = [] {
            std::vector<float> b (reference().signal.voix().size(), 0.0f);
            for (int v = 0; v < nbVoisinsBrouhaha; ++v)
            {
                const SignalVoix autre (101u + (uint32_t) v);
                const auto& x = autre.voix();
                const auto decalage = (size_t) ((1.3 + 2.9 * v) * frequence) % x.size();
                for (size_t i = 0; i < b.size(); ++i)
                    b[i] += x[(i + decalage) % x.size()];
            }
            return b;
        }();
        return somme;
    }

    //==============================================================================
    struct Figures
    {
        double baisseBruit = 0.0, voix = 0.0, voixCoherente = 0.0, gainRsb = 0.0, gainRsbSeg = 0.0, musical = 0.0;
        double attaque = 0.0;
        std::optional<double> ronflement, ouverture, ouvertureApres;
    };

    /** The noise of a case alone, as it is mixed under the voice. */
    inline std::vector<float> bruitDe (const Cas& cas)
    {
        const auto& ref = reference();
        const auto& voix = ref.signal.voix();
        const size_t longueur = voix.size();

        // Noise at its level over time, scaled to the SNR over the voiced
        // frames, then the hum on top.
        auto bruit = cas.source == Source::brouhaha ? brouhaha()
                     : cas.source == Source::ronflementSeul
                         ? banc::ronflement (longueur, frequence, cas.fondamentale, harmoniquesRonflement, 0.0)
                         : banc::bruit (cas.couleur, longueur, frequence, 7u + (uint32_t) cas.couleur);
        if (cas.variation == Variation::bouffees)
            for (const auto& b : ref.bouffees)
                for (size_t i = b.debut; i < b.fin; ++i)
                    bruit[i] = (float) (bruit[i] * std::pow (10.0, ecartBouffeeDb / 20.0));
        else if (cas.variation != Variation::stable)
            for (size_t i = 0; i < longueur; ++i)
                bruit[i] = (float) (bruit[i] * std::pow (10.0, niveauVariationDb (cas.variation, (double) i / frequence) / 20.0));
        const double echelle = std::sqrt (sommeCarres (voix, ref.voisees)
                                          / (sommeCarres (bruit, ref.voisees) * std::pow (10.0, cas.rsbDb / 10.0)));
        for (auto& b : bruit)
            b = (float) (b * echelle);
        if (cas.source == Source::ronflementSeul)
        {
            // The hiss of a quiet recording chain under it: without any, the
            // pauses hold nothing but the lines and the engine's rounding.
            const auto souffle = banc::bruit (banc::Couleur::blanc, longueur, frequence, 5u);
            const double niveau = std::pow (10.0, niveauSouffleDb / 20.0);
            for (size_t i = 0; i < longueur; ++i)
                bruit[i] += (float) (niveau * souffle[i]);
        }
        if (cas.avecRonflement)
        {
            const auto r = banc::ronflement (longueur, frequence, fondamentaleRonflement, harmoniquesRonflement,
                                             niveauRonflementDb);
            for (size_t i = 0; i < longueur; ++i)
                bruit[i] += r[i];
        }
        return bruit;
    }

    /** The noisy input of a case. */
    inline juce::AudioBuffer<float> entreeDe (const Cas& cas)
    {
        const auto& voix = reference().signal.voix();
        const size_t longueur = voix.size();
        const auto bruit = bruitDe (cas);

        juce::AudioBuffer<float> entree (1, (int) longueur);
        for (size_t i = 0; i < longueur; ++i)
            entree.setSample (0, (int) i, voix[i] + bruit[i]);
        return entree;
    }

    /** Processes a mono input offline with the settings, then `enPlus`;
        nothing when the processor refuses them. */
    inline std::optional<juce::AudioBuffer<float>> traiterAvec (const Reglage& reglage, const juce::AudioBuffer<float>& entree,
                                                                const std::vector<std::pair<const char*, float>>& enPlus = {})
    {
        DebruiteurProcessor p;
        p.choisirSuivi (reglage.suivi);
        p.choisirRecul (reglage.recul);
        velourin::HoteHorsLigne hote (p);
        bool pret = hote.preparer (1, frequence, 512);
        for (const auto& parametres : { &reglage.parametres, &enPlus })
            for (const auto& [id, valeur] : *parametres)
                pret = pret && hote.regler (id, valeur);
        if (! pret)
            return std::nullopt;
        return hote.traiter (entree, {});
    }

    /** Processes a case's input with the settings; nothing when the processor refuses them. */
    inline std::optional<juce::AudioBuffer<float>> traiter (const Cas& cas, const Reglage& reglage,
                                                            const juce::AudioBuffer<float>& entree)
    {
        if (! cas.avecRonflement)
            return traiterAvec (reglage, entree);
        return traiterAvec (reglage, entree, { { IDS[iRonflement], 1.0f }, { IDS[iHarmoniques], (float) harmoniquesRonflement } });
    }

    /** The figures of a processed case. */
    inline Figures mesurer (const Cas& cas, const juce::AudioBuffer<float>& entree, const juce::AudioBuffer<float>& traite)
    {
        const auto& ref = reference();
        const auto& voix = ref.signal.voix();
        const size_t longueur = voix.size();

        const std::vector<float> x (entree.getReadPointer (0), entree.getReadPointer (0) + longueur);
        const std::vector<float> y (traite.getReadPointer (0), traite.getReadPointer (0) + longueur);
        const auto voisees = ref.voiseesMesurees();

        Figures f;
        f.baisseBruit = banc::versDb (sommeCarres (x, ref.pauses)) - banc::versDb (sommeCarres (y, ref.pauses));
        f.voix = banc::versDb (sommeCarres (y, voisees)) - banc::versDb (sommeCarres (voix, voisees));
        f.voixCoherente = 20.0 * std::log10 (std::max (1e-15, ecartEtProduit (y, voix, voisees).second / sommeCarres (voix, voisees)));
        f.gainRsb = rsbGlobalDb (y, voix, ref.mesurees) - rsbGlobalDb (x, voix, ref.mesurees);
        f.gainRsbSeg = rsbSegmentaireDb (y, voix, voisees) - rsbSegmentaireDb (x, voix, voisees);
        const double kEntree = kurtosisSpectrale (x, ref.pauses), kSortie = kurtosisSpectrale (y, ref.pauses);
        f.musical = kEntree > 0.0 && kSortie > 0.0 ? std::log (kSortie / kEntree) : 0.0;
        if (cas.avecRonflement)
            f.ronflement = banc::versDb (puissanceRonflement (x, ref.pauses)) - banc::versDb (puissanceRonflement (y, ref.pauses));

        double projete = 0.0, propre = 0.0;
        for (const auto& s : ref.signal.syllabes())
            if (s.debut >= (size_t) (debutMesure * frequence))
                for (size_t i = s.debut; i < s.debut + (size_t) (dureeAttaque * frequence); ++i)
                {
                    projete += (double) y[i] * voix[i];
                    propre += (double) voix[i] * voix[i];
                }
        f.attaque = -20.0 * std::log10 (std::max (1e-15, projete / propre));

        if (cas.variation == Variation::bouffees)
        {
            // Set against the pauses' drop away from every burst.
            const auto avant = (size_t) (recouvrementTrame * frequence), apres = (size_t) ((suiteBouffee + recouvrementTrame) * frequence);
            std::vector<size_t> calmes;
            for (auto d : ref.pauses)
                if (std::none_of (ref.bouffees.begin(), ref.bouffees.end(),
                                  [&] (const auto& b) { return d < b.fin + apres && b.debut < d + tailleTrame + avant; }))
                    calmes.push_back (d);
            const double baisseCalme = banc::versDb (sommeCarres (x, calmes)) - banc::versDb (sommeCarres (y, calmes));

            const auto baisse = [&] (size_t debut, size_t fin) {
                return banc::versDb (banc::moyenneCarree (x, debut, fin)) - banc::versDb (banc::moyenneCarree (y, debut, fin));
            };
            double pendant = -1e9, ensuite = -1e9;
            for (const auto& b : ref.bouffees)
            {
                pendant = std::max (pendant, baisseCalme - baisse (b.debut, b.fin + avant));
                ensuite = std::max (ensuite, baisseCalme - baisse (b.fin + avant, b.fin + apres));
            }
            f.ouverture = pendant;
            f.ouvertureApres = ensuite;
        }
        return f;
    }
}  // namespace qualite
