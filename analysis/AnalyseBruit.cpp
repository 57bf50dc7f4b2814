#include "analysis/AnalyseBruit.h"

#include "engine/FFTReelle.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace debruiteur
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double plancher = 1e-30;
    constexpr double plancherAmplitude = 1e-15;
    constexpr double niveauAbsent = puissanceNulleDb;

    // Level frames.
    constexpr double dureeTrameNiveaux = 0.0427;  // s: 2048 samples at 48 kHz
    constexpr int ordreNiveauxMin = 9, ordreNiveauxMax = 13;
    constexpr double basseBande = 20.0, hauteBande = 20000.0;
    constexpr double rangPause = 0.05, margePauseDb = 4.0;  // pauses: up to 4 dB over the 5th percentile
    constexpr double rangVoix = 0.9, margeVoixDb = 6.0;     // voice: from 6 dB under the 90th percentile
    // With nothing measured the thresholds sit as far under the absent level
    // as the margins say, so that no frame of silence counts as voice or pause.
    constexpr double seuilVoixSansSignalDb = niveauAbsent - margeVoixDb;    // -306
    constexpr double seuilPauseSansSignalDb = niveauAbsent + margePauseDb;  // -296
    constexpr double ecartVoixBruitMinimum = 15.0;                          // dB between voice and pauses for real pauses
    constexpr double dureePausesMinimum = 0.2;                              // s
    constexpr double avanceSuiviDb = 6.0;                                   // the live estimate wins when this much lower
    constexpr double variabiliteInconnue = 1.5;

    // Noise estimated without pauses: the 10th percentile of an exponentially
    // distributed power is 0.1054 times its mean.
    constexpr double rangPercentile = 0.1;
    // It solves 1 - exp(-x) = 0.1, so x = -ln 0.9 = 0.1054. It must change together with
    // rangPercentile.
    constexpr double percentileExponentiel = 0.1054;
    constexpr double largeurMinimumRelative = 0.09;  // minimum taken over +-9 % of the bin's frequency...
    constexpr int largeurMinimumCases = 6;           // ...but at least +-6 bins

    // Hum search.
    constexpr int ordreRonflementMin = 12, ordreRonflementMax = 16;
    constexpr int reductionsOrdreMax = 4;
    constexpr double partTramesCalmes = 0.6;
    constexpr int tramesCalmesMinimum = 3;
    constexpr int harmoniquesMax = 12;
    constexpr double limiteHarmonique = 0.45;   // fraction of the rate
    constexpr double margeNyquist = 16.0;       // Hz
    constexpr double rayonPicHz = 1.5;          // peak searched within +-1.5 Hz
    constexpr double ecartEtroitHz = 4.0;       // a line is narrow when 4 Hz away is...
    constexpr double rapportEtroit = 7.94;      // ...at least 9 dB lower
    constexpr double fondDemiLargeurHz = 15.0;  // background from +-15 Hz...
    constexpr double fondExclusionHz = 6.0;     // ...leaving out +-6 Hz around the line
    constexpr double proeminenceMinDb = 10.0;
    constexpr double niveauMinDb = -110.0;
    // A narrow fundamental this prominent can be accepted without a second harmonic.
    constexpr double proeminenceFondamentaleDb = 20.0;
    // The other way to be accepted: two lines among harmonics 1 to 6, at least one of them being
    // harmonic 1 or 2.
    constexpr int harmoniqueBasse = 2, harmoniquesComptees = 6, harmoniquesRequises = 2;

    // Octave bands over which the noise's steadiness is measured.
    constexpr double centresOctaves[] = { 1000.0, 2000.0, 4000.0, 8000.0 };
    // Half an octave is a factor of about the square root of 2, so the 1000 Hz band runs from
    // about 707 to 1414 Hz.
    constexpr double demiOctave = 1.4142;

    // Nearest-rank percentile without interpolation. The vector is taken by value, so the sort
    // leaves the caller's frame order alone. It must not be empty, since size() - 1 would wrap.
    // With 8 values, fraction 0.05 gives index 0 (0.35 rounded) and 0.9 gives index 6 (6.3
    // rounded).
    template <typename T>
    T rang (std::vector<T> v, double fraction)
    {
        std::sort (v.begin(), v.end());
        return v[(size_t) std::lround ((double) (v.size() - 1) * fraction)];
    }

    /** |X|^2 of a bin, in double. */
    inline double puissanceCase (std::complex<float> x)
    {
        return (double) x.real() * x.real() + (double) x.imag() * x.imag();
    }

    /** The periodic Hann window, as float values. */
    std::vector<float> hann (int taille)
    {
        std::vector<float> w ((size_t) taille);
        // Dividing by taille rather than taille - 1 makes the window periodic: it starts at zero
        // and the closing zero is left to the next period.
        for (int i = 0; i < taille; ++i)
            w[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * pi * i / taille));
        return w;
    }

    /** The median power spectrum of the quietest long frames, where the
        voice hides the hum least; no bins when the excerpt is shorter than
        one frame. */
    struct SpectreCalme
    {
        int S = 0;                  ///< frame length
        double sommeFenetre = 0.0;  ///< sum of the frame's window
        std::vector<double> Q;      ///< median power per bin
    };

    SpectreCalme spectreCalme (const std::vector<float>& mono, double frequence)
    {
        SpectreCalme calme;
        const int longueur = (int) mono.size();

        int ordre = std::clamp ((int) std::ceil (std::log2 (frequence / 2.0)), ordreRonflementMin, ordreRonflementMax);
        for (int i = 0; i < reductionsOrdreMax && ordre >= 13 && (1 << (ordre + 1)) > longueur; ++i)
            --ordre;

        const int S = 1 << ordre;
        calme.S = S;
        if (longueur < S)
            return calme;

        // The quietest 60 % of frames (at least 3), hop S/4.
        std::vector<std::pair<double, int>> energies;
        for (int debut = 0; debut + S <= longueur; debut += S / 4)
        {
            double e = 0.0;
            for (int i = 0; i < S; ++i)
                e += (double) mono[(size_t) (debut + i)] * mono[(size_t) (debut + i)];
            energies.emplace_back (e, debut);
        }
        std::sort (energies.begin(), energies.end());
        const auto nbCalmes = std::min (energies.size(),
                                        (size_t) std::max<long> (tramesCalmesMinimum, std::lround (partTramesCalmes * (double) energies.size())));

        const auto w = hann (S);
        double sw = 0.0;
        for (auto v : w)
            sw += v;

        const int K = S / 2 + 1;
        FFTReelle fft (S);
        std::vector<float> tampon ((size_t) S);
        std::vector<FFTReelle::Complexe> spectre ((size_t) K);
        std::vector<std::vector<float>> spectres (nbCalmes, std::vector<float> ((size_t) K));

        for (size_t t = 0; t < nbCalmes; ++t)
        {
            const int debut = energies[t].second;
            for (int i = 0; i < S; ++i)
                tampon[(size_t) i] = mono[(size_t) (debut + i)] * w[(size_t) i];
            fft.avant (tampon.data(), spectre.data());
            for (int k = 0; k < K; ++k)
                spectres[t][(size_t) k] = (float) puissanceCase (spectre[(size_t) k]);
        }

        auto& Q = calme.Q;
        Q.resize ((size_t) K);
        std::vector<float> colonne (nbCalmes);
        for (int k = 0; k < K; ++k)
        {
            for (size_t t = 0; t < nbCalmes; ++t)
                colonne[t] = spectres[t][(size_t) k];
            std::nth_element (colonne.begin(), colonne.begin() + (long) (nbCalmes / 2), colonne.end());
            Q[(size_t) k] = colonne[nbCalmes / 2];
        }
        calme.sommeFenetre = sw;
        return calme;
    }

    struct ResultatRonflement
    {
        int32_t code = 0, harmoniques = 0;
        double frequenceRonflement = 0.0, niveau = rienMesureDb;
    };

    /** Looks for 50 then 60 Hz lines with their harmonics in the median spectrum
        of the quietest long frames, where the voice hides them least. */
    ResultatRonflement chercherRonflement (const std::vector<float>& mono, double frequence)
    {
        ResultatRonflement trouve;
        const auto calme = spectreCalme (mono, frequence);
        if (calme.Q.empty())
            return trouve;
        const int S = calme.S;
        const auto& Q = calme.Q;
        const double sw = calme.sommeFenetre;

        const double b = frequence / S;
        const int rayon = std::max (1, (int) std::ceil (rayonPicHz / b));
        const int ecart = (int) std::ceil (ecartEtroitHz / b);
        double meilleurScore = 0.0;

        for (const auto& [code, secteur] : { std::pair<int, double> { 1, 50.0 }, { 2, 60.0 } })
        {
            double score = 0.0, proeminenceFondamentale = 0.0, meilleurNiveau = niveauAbsent, frequenceRonflement = 0.0;
            bool basseTrouvee = false;
            int comptees = 0, plusHaute = 0;

            for (int h = 1; h <= harmoniquesMax; ++h)
            {
                const double f = h * secteur;
                if (f > limiteHarmonique * frequence || f + margeNyquist > frequence / 2.0)
                    break;

                const int e = (int) std::lround (f / b);
                int p = e;
                for (int i = std::max (1, e - rayon); i <= std::min (e + rayon, S / 2 - 1); ++i)
                    if (Q[(size_t) i] > Q[(size_t) p])
                        p = i;

                std::vector<double> voisins;
                for (int i = std::max (1, (int) std::floor ((f - fondDemiLargeurHz) / b));
                     i <= std::min (S / 2 - 1, (int) std::ceil ((f + fondDemiLargeurHz) / b)); ++i)
                    if (std::abs (i * b - f) >= fondExclusionHz)
                        voisins.push_back (Q[(size_t) i]);
                const double fond = voisins.empty() ? plancher : std::max (plancher, rang (voisins, 0.5));

                const double proeminence = 10.0 * std::log10 (std::max (Q[(size_t) p], plancher) / fond);

                const double A = 10.0 * std::log10 (Q[(size_t) p - 1] + plancher);
                const double B = 10.0 * std::log10 (Q[(size_t) p] + plancher);
                const double C = 10.0 * std::log10 (Q[(size_t) p + 1] + plancher);
                const double D = A - 2.0 * B + C;
                const double delta = std::abs (D) > 1e-12 ? std::clamp (0.5 * (A - C) / D, -0.5, 0.5) : 0.0;

                const double niveau = 20.0 * std::log10 (std::max (2.0 * std::sqrt (Q[(size_t) p]) / sw / std::sqrt (2.0), plancherAmplitude));

                const double gauche = p - ecart > 0 ? Q[(size_t) (p - ecart)] : 0.0;
                const double droite = p + ecart < S / 2 ? Q[(size_t) (p + ecart)] : 0.0;
                const bool etroit = rapportEtroit * std::max (gauche, droite) <= Q[(size_t) p];

                if (h == 1)
                    proeminenceFondamentale = etroit ? proeminence : 0.0;

                if (proeminence >= proeminenceMinDb && etroit && niveau > niveauMinDb)
                {
                    basseTrouvee = basseTrouvee || h <= harmoniqueBasse;
                    comptees += h <= harmoniquesComptees ? 1 : 0;
                    score += proeminence;
                    plusHaute = h;
                    if (niveau > meilleurNiveau)
                    {
                        meilleurNiveau = niveau;
                        frequenceRonflement = ((double) p + delta) * b / h;
                    }
                }
            }

            const bool accepte = (comptees >= harmoniquesRequises && basseTrouvee)
                                 || proeminenceFondamentale >= proeminenceFondamentaleDb;
            if (accepte && score > meilleurScore)
            {
                meilleurScore = score;
                trouve = { code, std::max (1, plusHaute), frequenceRonflement, meilleurNiveau };
            }
        }

        return trouve;
    }

    /** Noise estimated when there are no pauses: the 10th percentile of every
        bin over the frames, corrected to a mean, then its local minimum over
        neighbouring bins so that the voice's partials do not raise it. */
    Profil profilPercentile (const Trames& t)
    {
        Profil p;
        const auto n = t.spectres.size();
        // The default Profil goes back; analyser() tests estValide() before using it.
        if (n < (size_t) tramesMinimum)
            return p;

        const int K = t.taille / 2 + 1;
        std::vector<double> bas ((size_t) K);
        std::vector<float> colonne (n);
        // Rounded down, so r stays below n: 8 frames use the minimum, 50 frames use index 5.
        const auto r = (size_t) std::floor ((double) n * rangPercentile);
        for (int k = 0; k < K; ++k)
        {
            for (size_t i = 0; i < n; ++i)
                colonne[i] = t.spectres[i][(size_t) k];
            std::nth_element (colonne.begin(), colonne.begin() + (long) r, colonne.end());
            // Dividing by 0.1054 raises the percentile by about 9.8 dB, to the mean of noise whose
            // power is exponentially distributed.
            bas[(size_t) k] = colonne[r] / percentileExponentiel;
        }

        p.pasHz = t.frequence / t.taille;
        p.dsp.resize ((size_t) K);
        // Window energy times rate turns |X|^2 into a power density per Hz, the same scale as the
        // profile analyser() builds from pauses.
        const double unite = t.energieFenetre * t.frequence;
        const int derniere = t.taille / 2;
        for (int i = 0; i < K; ++i)
        {
            const auto u = std::lround (largeurMinimumRelative * i);
            // The relative width takes over from bin 73, where 6.57 rounds to 7. Bin 100 looks at
            // bins 91 to 109.
            const int largeur = u >= 7 ? (int) u : largeurMinimumCases;
            double m = std::numeric_limits<double>::max();
            // DC is never a candidate, so bin 0 takes its value from bins 1 to 6.
            for (int j = std::max (1, i - largeur); j <= std::min (i + largeur, derniere); ++j)
                m = std::min (m, bas[(size_t) j]);
            p.dsp[(size_t) i] = (float) (m / unite);
        }
        return p;
    }

    /** The excerpt in mono: the mean of its first two channels. */
    std::vector<float> enMono (const juce::AudioBuffer<float>& extrait, int nbCanaux)
    {
        const int L = extrait.getNumSamples();
        std::vector<float> mono ((size_t) L, 0.0f);
        if (! extrait.hasBeenCleared())
            for (int i = 0; i < L; ++i)
                mono[(size_t) i] = nbCanaux == 2 ? 0.5f * (extrait.getSample (0, i) + extrait.getSample (1, i))
                                                 : extrait.getSample (0, i);
        return mono;
    }

    /** The excerpt without its hum (Reduction 0 removes nothing else); the
        engine's tracker converges on it meanwhile and serves as a last
        resort (`secours`). */
    juce::AudioBuffer<float> sansLeRonflement (const juce::AudioBuffer<float>& extrait, double frequence, int nbCanaux,
                                               const AnalyseBruit& a, Profil& secours)
    {
        Moteur moteur;
        moteur.preparer (frequence, nbCanaux);
        Reglages r;
        r.reduction = 0.0f;
        r.ronflement = a.ronflement;
        r.harmoniques = std::max (1, a.harmoniques);
        auto nettoye = deuxPassages (moteur, extrait, r, nbCanaux);

        Moteur::SpectresBruit spectres;
        moteur.copierSpectres (spectres);
        if (spectres.publies)
            secours = Profil { spectres.pasHz, std::move (spectres.utilise), 0.0f };
        return nettoye;
    }

    /** The hum-free excerpt and its level frames, kept for Auto's check. */
    std::shared_ptr<const ExtraitSansRonflement> garderSansRonflement (const AnalyseBruit& a, const juce::AudioBuffer<float>& extrait,
                                                                       double frequence, juce::AudioBuffer<float> nettoye,
                                                                       std::shared_ptr<const Trames> trames)
    {
        auto garde = std::make_shared<ExtraitSansRonflement>();
        garde->ronflement = a.ronflement;
        garde->harmoniques = std::max (1, a.harmoniques);
        garde->frequence = frequence;
        garde->nbEchantillonsSource = extrait.getNumSamples();
        garde->nbCanauxSource = extrait.getNumChannels();
        garde->audio = std::move (nettoye);
        garde->trames = std::move (trames);
        return garde;
    }

    /** The level frames sorted into pauses and voice, with their powers summed. */
    struct Classement
    {
        std::vector<size_t> pauses;
        double sommePauses = 0.0, sommeVoix = 0.0;
        size_t nbVoix = 0;
    };

    Classement classer (const Trames& trames)
    {
        Classement c;
        const double p05 = rang (trames.puissances, rangPause);
        const double seuilPause = p05 > plancher ? 10.0 * std::log10 (p05) + margePauseDb : seuilPauseSansSignalDb;
        const double seuilVoix = seuilVoixDb (trames);

        for (size_t i = 0; i < trames.puissances.size(); ++i)
        {
            const double niveau = niveauTrameDb (trames.puissances[i]);
            if (niveau <= seuilPause)
            {
                c.pauses.push_back (i);
                c.sommePauses += trames.puissances[i];
            }
            if (niveau >= seuilVoix)
            {
                c.sommeVoix += trames.puissances[i];
                ++c.nbVoix;
            }
        }
        return c;
    }

    /** The noise's density over the pauses. */
    Profil profilDesPauses (const Trames& trames, const std::vector<size_t>& pauses, double frequence)
    {
        const int S = trames.taille;
        const int K = S / 2 + 1;
        Profil profil;
        profil.pasHz = frequence / S;
        profil.dsp.assign ((size_t) K, 0.0f);
        const double unite = (double) pauses.size() * trames.energieFenetre * frequence;
        for (int k = 0; k < K; ++k)
        {
            double somme = 0.0;
            for (auto i : pauses)
                somme += trames.spectres[i][(size_t) k];
            profil.dsp[(size_t) k] = (float) (somme / unite);
        }
        return profil;
    }

    /** How much the noise moves over the pauses: the standard deviation of
        its level in each octave band, averaged over the bands (dB). */
    double variabiliteDesPauses (const Trames& trames, const std::vector<size_t>& pauses, double frequence)
    {
        const int S = trames.taille;
        double sommeEcarts = 0.0;
        int nbBandes = 0;
        for (const double centre : centresOctaves)
        {
            if (centre * demiOctave > limiteHarmonique * frequence)
                break;

            const int debut = (int) std::ceil (S * (centre / demiOctave) / frequence);
            const int fin = std::min (S / 2, (int) std::floor (centre * demiOctave * S / frequence));
            std::vector<double> niveaux;
            for (auto i : pauses)
            {
                double somme = 0.0;
                for (int k = debut; k <= fin; ++k)
                    somme += trames.spectres[i][(size_t) k];
                niveaux.push_back (10.0 * std::log10 (somme + plancher));
            }

            double moyenne = 0.0;
            for (auto v : niveaux)
                moyenne += v;
            moyenne /= (double) niveaux.size();
            double variance = 0.0;
            for (auto v : niveaux)
                variance += (v - moyenne) * (v - moyenne);
            sommeEcarts += std::sqrt (variance / (double) std::max<size_t> (1, niveaux.size() - 1));
            ++nbBandes;
        }
        return nbBandes > 0 ? sommeEcarts / nbBandes : 0.0;
    }

    /** Without real pauses: the lower of the percentile estimate and the live
        estimate, else the percentile estimate, else the hum-free pass's tracker. */
    void choisirSansPauses (AnalyseBruit& a, const Trames& trames, const Profil* bruitSuivi, double niveauSuivi, const Profil& secours)
    {
        const auto percentile = profilPercentile (trames);
        const double niveauPercentile = niveauProfilDb (percentile);

        if (bruitSuivi != nullptr)
        {
            if (percentile.estValide() && niveauPercentile <= niveauSuivi)
            {
                a.profil = percentile;
                a.origineProfil = AnalyseBruit::estimeSansSilence;
                a.niveauBruit = niveauPercentile;
            }
            else
            {
                a.profil = *bruitSuivi;
                a.origineProfil = AnalyseBruit::depuisSuivi;
                a.niveauBruit = niveauSuivi;
            }
        }
        else if (percentile.estValide())
        {
            a.profil = percentile;
            a.origineProfil = AnalyseBruit::estimeSansSilence;
            a.niveauBruit = niveauPercentile;
        }
        else if (secours.estValide())
        {
            a.profil = secours;
            a.origineProfil = AnalyseBruit::estimeSansSilence;
            a.niveauBruit = niveauProfilDb (secours);
        }

        a.variabilite = variabiliteInconnue;
    }
}

//==============================================================================
double niveauTrameDb (double puissance)
{
    // The test and the floor meet at -300 dB without a jump. A NaN fails the comparison and also
    // comes out as absent.
    return puissance > plancher ? 10.0 * std::log10 (puissance) : niveauAbsent;
}

double seuilVoixDb (const Trames& trames)
{
    // Needs at least one frame, so callers compare the frame count with tramesMinimum first.
    const double p90 = rang (trames.puissances, rangVoix);
    return p90 > plancher ? 10.0 * std::log10 (p90) - margeVoixDb : seuilVoixSansSignalDb;
}

int ordreNiveaux (double sampleRate)
{
    // At 48 kHz, 0.0427 s is 2049.6 samples, giving order 11; 96 kHz gives 12, and 8 kHz is held
    // at 9. Frames must share this order to be compared one by one.
    return std::clamp ((int) std::lround (std::log2 (dureeTrameNiveaux * sampleRate)), ordreNiveauxMin, ordreNiveauxMax);
}

Trames decouper (const juce::AudioBuffer<float>& extrait, int longueur, int ordre, double sampleRate)
{
    Trames t;
    const int S = 1 << ordre;
    t.taille = S;
    t.frequence = sampleRate;

    longueur = std::min (longueur, extrait.getNumSamples());
    // Too short an excerpt returns no frames, with only the size and rate filled in; callers
    // detect this from the size of puissances.
    if (longueur < S || extrait.getNumChannels() < 1)
        return t;

    const auto w = hann (S);
    for (auto v : w)
        t.energieFenetre += (double) v * v;

    const int nbCanaux = std::min (2, extrait.getNumChannels());
    const int K = S / 2 + 1;
    // The band starts at bin 1 or above, so DC is left out, and stops at Nyquist for low rates.
    // With 2048 samples at 48 kHz it covers bins 1 to 853.
    const int kBas = std::max (1, (int) std::ceil (basseBande * S / sampleRate));
    const int kHaut = std::min ((int) std::floor (hauteBande * S / sampleRate), S / 2);

    FFTReelle fft (S);
    std::vector<float> tampon ((size_t) S);
    std::vector<FFTReelle::Complexe> X ((size_t) K);

    // Trailing samples that do not fill a frame are ignored.
    for (int debut = 0; debut + S <= longueur; debut += S / 2)
    {
        std::vector<float> spectre ((size_t) K, 0.0f);
        for (int c = 0; c < nbCanaux; ++c)
        {
            const float* x = extrait.getReadPointer (c, debut);
            for (int i = 0; i < S; ++i)
                tampon[(size_t) i] = x[i] * w[(size_t) i];
            fft.avant (tampon.data(), X.data());
            // Channels are averaged as powers, not as samples, so opposite phases do not cancel as
            // they would in a mono mix.
            for (int k = 0; k < K; ++k)
                spectre[(size_t) k] += (float) (puissanceCase (X[(size_t) k]) / nbCanaux);
        }

        double bande = 0.0;
        for (int k = kBas; k <= kHaut; ++k)
            bande += spectre[(size_t) k];

        // Parseval's relation: the factor 2 restores the mirrored negative frequencies, and S
        // times the window energy undoes the transform and the window. A full-scale sine inside
        // the band gives about 0.5, or -3 dB.
        t.puissances.push_back (2.0 * bande / ((double) S * t.energieFenetre));
        // Pushed along with puissances, so one index names the same frame in both vectors.
        t.spectres.push_back (std::move (spectre));
    }

    return t;
}

juce::AudioBuffer<float> deuxPassages (Moteur& moteur, const juce::AudioBuffer<float>& extrait,
                                       const Reglages& reglages, int nbCanaux)
{
    constexpr int morceau = 4096;
    const int c = std::clamp (nbCanaux, 1, 2);
    const int L = extrait.getNumSamples();
    const int N = moteur.getLatence();
    const int entrees = extrait.getNumChannels();

    // The last N input samples never leave the engine, hence the shorter result; an excerpt no
    // longer than the latency gives an empty one.
    juce::AudioBuffer<float> resultat (c, std::max (0, L - N));
    resultat.clear();
    if (entrees < 1)
        return resultat;

    juce::AudioBuffer<float> bloc (c, morceau);

    // The engine is not prepared again between passes: what it learned in the first carries into
    // the second.
    for (int passage = 0; passage < 2; ++passage)
    {
        for (int debut = 0; debut < L; debut += morceau)
        {
            const int n = std::min (morceau, L - debut);
            for (int j = 0; j < c; ++j)
            {
                // A mono excerpt feeds both channels, because the source index stops at entrees -
                // 1.
                if (extrait.hasBeenCleared())
                    bloc.clear (j, 0, n);
                else
                    bloc.copyFrom (j, 0, extrait, std::min (j, entrees - 1), debut, n);
            }

            float* canaux[2] = { bloc.getWritePointer (0), c >= 2 ? bloc.getWritePointer (1) : nullptr };
            moteur.traiter (canaux, c, n, reglages, nullptr, nullptr);

            if (passage == 1)
            {
                for (int j = 0; j < c; ++j)
                    for (int k = 0; k < n; ++k)
                        if (const int i = debut + k - N; i >= 0 && i < L - N)
                            resultat.setSample (j, i, bloc.getSample (j, k));
            }
        }
    }

    return resultat;
}

//==============================================================================
AnalyseBruit analyser (const juce::AudioBuffer<float>& extrait, double frequence, const Profil* bruitSuivi)
{
    AnalyseBruit a;
    const int L = extrait.getNumSamples();

    if (! (frequence > 0.0) || L < (int) (0.5 * frequence) || extrait.getNumChannels() < 1)
        return a;

    const int nbCanaux = extrait.getNumChannels() >= 2 ? 2 : 1;

    const auto ronflement = chercherRonflement (enMono (extrait, nbCanaux), frequence);
    a.ronflement = ronflement.code;
    a.harmoniques = ronflement.harmoniques;
    a.frequenceRonflement = ronflement.frequenceRonflement;
    a.niveauRonflement = ronflement.niveau;

    Profil secours;
    auto nettoye = sansLeRonflement (extrait, frequence, nbCanaux, a, secours);

    auto tramesPartagees = std::make_shared<const Trames> (decouper (nettoye, nettoye.getNumSamples(), ordreNiveaux (frequence), frequence));
    const auto& trames = *tramesPartagees;
    a.sansRonflement = garderSansRonflement (a, extrait, frequence, std::move (nettoye), tramesPartagees);

    const auto n = trames.puissances.size();
    if (n < (size_t) tramesMinimum)
        return a;

    const auto classement = classer (trames);
    const auto& pauses = classement.pauses;

    a.niveauBruit = pauses.empty() ? niveauAbsent : niveauTrameDb (classement.sommePauses / (double) pauses.size());
    a.niveauVoix = classement.nbVoix == 0 ? niveauAbsent : niveauTrameDb (classement.sommeVoix / (double) classement.nbVoix);

    const int S = trames.taille;
    if (a.niveauVoix - a.niveauBruit >= ecartVoixBruitMinimum)
        a.silences = (double) pauses.size() * (S / 2) / frequence >= dureePausesMinimum;

    const auto suiviValide = bruitSuivi != nullptr && bruitSuivi->estValide();
    const double niveauSuivi = suiviValide ? niveauProfilDb (*bruitSuivi) : rienMesureDb;

    if (a.silences)
    {
        a.profil = profilDesPauses (trames, pauses, frequence);
        a.origineProfil = AnalyseBruit::depuisSilences;
        a.variabilite = variabiliteDesPauses (trames, pauses, frequence);

        if (suiviValide && niveauSuivi < a.niveauBruit - avanceSuiviDb)
        {
            a.profil = *bruitSuivi;
            a.niveauBruit = niveauSuivi;
            a.origineProfil = AnalyseBruit::depuisSuivi;
        }
    }
    else
    {
        choisirSansPauses (a, trames, suiviValide ? bruitSuivi : nullptr, niveauSuivi, secours);
    }

    return a;
}

}  // namespace debruiteur
