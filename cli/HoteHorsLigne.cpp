#include "cli/HoteHorsLigne.h"
#if ! defined(_WIN32)
 #include "cli/FichiersWav.h"
 #include "cli/LectureAudio.h"
#endif

#include <juce_audio_formats/juce_audio_formats.h>

#include <complex>
#include <cstring>
#include <chrono>
#include <thread>

namespace velourin
{

// The command line's files (Linux's calls); the Windows build keeps the host alone.
#if ! defined(_WIN32)
std::optional<Enregistrement> lireAudio (const juce::File& fichier, juce::String& erreur)
{
    LectureAudio lecture;
    if (! lecture.ouvrir (fichier, erreur))
        return std::nullopt;

    if (lecture.longueur > std::numeric_limits<int>::max() / 2)
    {
        erreur = "fichier trop long : " + fichier.getFullPathName();
        return std::nullopt;
    }

    Enregistrement e;
    e.frequence = lecture.frequence;
    e.avertissement = lecture.avertissement;
    e.audio.setSize (lecture.nbCanaux, (int) lecture.longueur);
    e.audio.clear();
    if (e.audio.getNumSamples() > 0 && ! lecture.lire (e.audio, 0, e.audio.getNumSamples()))
    {
        erreur = "lecture impossible : " + fichier.getFullPathName();
        return std::nullopt;
    }
    return e;
}

bool ecrireWav (const juce::File& fichier, const Enregistrement& e, int bits, juce::String& erreur)
{
    EcritureWav sortie;
    return sortie.ouvrir (fichier.getFullPathName(), e.frequence, e.audio.getNumChannels(), bits, e.audio.getNumSamples(), erreur)
           && sortie.ecrire (e.audio, 0, e.audio.getNumSamples())
           && sortie.terminer (erreur);
}
#endif

//==============================================================================
bool HoteHorsLigne::preparer (int nbCanaux, double frequence, int tailleBloc)
{
    const auto jeu = nbCanaux == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout disposition;
    disposition.inputBuses.add (jeu);
    disposition.outputBuses.add (jeu);

    if (! processeur.setBusesLayout (disposition))
        return false;

    processeur.setRateAndBufferSizeDetails (frequence, tailleBloc);
    processeur.prepareToPlay (frequence, tailleBloc);
    return true;
}

bool HoteHorsLigne::regler (const juce::String& id, float valeur)
{
    auto* parametre = processeur.parametre (id);
    if (parametre == nullptr)
        return false;

    parametre->beginChangeGesture();
    parametre->setValueNotifyingHost (parametre->convertTo0to1 (valeur));
    parametre->endChangeGesture();
    return true;
}

juce::AudioBuffer<float> HoteHorsLigne::traiter (const juce::AudioBuffer<float>& entree, const Deroulement& d)
{
    const int nbCanaux = entree.getNumChannels();
    const int longueur = entree.getNumSamples();
    juce::AudioBuffer<float> sortie (nbCanaux, longueur);
    sortie.clear();
    int ecrits = 0;

    traiterFlux (
        nbCanaux, longueur,
        [&] (juce::AudioBuffer<float>& tampon, int64_t debut, int n) {
            const int disponibles = (int) std::clamp<int64_t> (longueur - debut, 0, n);
            for (int c = 0; c < nbCanaux; ++c)
            {
                tampon.clear (c, 0, n);
                if (disponibles > 0)
                    tampon.copyFrom (c, 0, entree, c, (int) debut, disponibles);
            }
            return true;
        },
        [&] (const juce::AudioBuffer<float>& tampon, int debut, int n) {
            for (int c = 0; c < nbCanaux; ++c)
                sortie.copyFrom (c, ecrits, tampon, c, debut, n);
            ecrits += n;
            return true;
        },
        d);
    return sortie;
}

namespace
{
    /** One pass's block buffer, and a block played as the host would. */
    struct Joueur
    {
        DebruiteurProcessor& processeur;
        const HoteHorsLigne::Deroulement& d;
        juce::AudioBuffer<float> tampon;
        juce::MidiBuffer midi;

        void jouer()
        {
            if (d.contourner)
                processeur.processBlockBypassed (tampon, midi);
            else
                processeur.processBlock (tampon, midi);
        }
    };

    /** The warm start: the beginning played forward, its output discarded;
        the processor then goes on with sample 0 keeping what it learned there
        (noise, hum notches), but none of the audio itself: its buffers
        start from silence, so the warm-up's end cannot sound in the output. */
    HoteHorsLigne::Issue prechauffer (Joueur& j, int nbCanaux, int bloc, int64_t prechauffage, const HoteHorsLigne::Lecture& lecture)
    {
        for (int64_t lu = 0; lu < prechauffage;)
        {
            if (j.d.interrompu && j.d.interrompu())
                return HoteHorsLigne::Issue::interrompu;
            const int n = (int) std::min<int64_t> (bloc, prechauffage - lu);
            j.tampon.setSize (nbCanaux, n, false, false, true);
            if (! lecture (j.tampon, lu, n))
                return HoteHorsLigne::Issue::lectureImpossible;
            j.jouer();
            lu += n;
        }
        if (prechauffage > 0 && j.d.ronflementDebut)
            j.processeur.repartirAChaud (*j.d.ronflementDebut);
        else if (prechauffage > 0)
            j.processeur.repartirAChaud();
        return HoteHorsLigne::Issue::fini;
    }

    /** Learn switched as a host's automation would, at the exact sample:
        where it goes on and off (-1: never). Past the end of the recording,
        Learn ends with it: the silence fed to flush the latency is not noise
        to learn. */
    std::pair<int64_t, int64_t> bornesApprentissage (const HoteHorsLigne::Deroulement& d, int64_t longueur, double frequence)
    {
        if (! d.apprendre)
            return { -1, -1 };
        return { (int64_t) std::llround (d.apprendre->first * frequence),
                 std::min<int64_t> (longueur, (int64_t) std::llround (d.apprendre->second * frequence)) };
    }

    /** Learn ends at the engine's next frame with Learn off. When the
        recording stops before one (latency kept, or Learn held to the very
        end), a little silence completes the capture; its output belongs to
        no sample. */
    void finirApprentissage (Joueur& j, int nbCanaux, int bloc, int latenceProcesseur)
    {
        for (int fini = 0; j.processeur.apprentissageEnCours() && fini <= latenceProcesseur; fini += bloc)
        {
            j.tampon.setSize (nbCanaux, bloc, false, false, true);
            j.tampon.clear();
            j.jouer();
        }
    }
}

HoteHorsLigne::Issue HoteHorsLigne::traiterFlux (int nbCanaux, int64_t longueur, const Lecture& lecture,
                                                 const Ecriture& ecriture, const Deroulement& d)
{
    const int latenceProcesseur = processeur.getLatencySamples();
    // Kept, the delay is the plug-in's: hindsight's wait is taken off all the same.
    const int latence = d.garderLatence ? processeur.retardRecul() : latenceProcesseur;
    const int bloc = std::max (1, d.tailleBloc);
    const double frequence = processeur.getSampleRate();

    Joueur joueur { processeur, d, juce::AudioBuffer<float> (nbCanaux, bloc), {} };
    auto& tampon = joueur.tampon;
    const auto jouer = [&joueur] { joueur.jouer(); };

    const int64_t prechauffage = std::clamp<int64_t> (d.prechauffage, 0, longueur);
    if (const auto issue = prechauffer (joueur, nbCanaux, bloc, prechauffage, lecture); issue != Issue::fini)
        return issue;

    const auto [debutApprentissage, finApprentissage] = bornesApprentissage (d, longueur, frequence);

    const int64_t total = longueur + latence;
    int64_t lu = 0;
    double derniereProgression = -1.0;
    const auto depart = std::chrono::steady_clock::now();

    while (lu < total)
    {
        if (d.interrompu && d.interrompu())
            return Issue::interrompu;

        int n = (int) std::min<int64_t> (bloc, total - lu);

        for (const auto evenement : { debutApprentissage, finApprentissage })
            if (evenement > lu && evenement < lu + n)
                n = (int) (evenement - lu);

        // In real time a block is handed over when its first sample is due,
        // as a sound card would; late blocks go at once and the pace resumes.
        if (d.tempsReel && frequence > 0.0)
            // clang-format off
            std::this_thread::sleep_until (depart + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                                                         std::chrono::duration<double> ((double) lu / frequence)));
        // clang-format on

        if (lu == debutApprentissage)
            regler (IDS[iApprendre], 1.0f);
        if (lu == finApprentissage)
            regler (IDS[iApprendre], 0.0f);

        tampon.setSize (nbCanaux, n, false, false, true);
        if (lu < longueur)
        {
            if (! lecture (tampon, lu, n))
                return Issue::lectureImpossible;
        }
        else
        {
            tampon.clear();
        }

        jouer();

        // Output sample lu + j belongs at lu + j - latence.
        const int premier = (int) std::clamp<int64_t> (latence - lu, 0, n);
        const int dernier = (int) std::clamp<int64_t> (longueur + latence - lu, 0, n);
        if (dernier > premier)
        {
            // With the delay kept, what comes out before the first sample's
            // turn belongs to no input: silence, warm start or not.
            if (prechauffage > 0 && d.garderLatence && lu < latenceProcesseur)
                for (int c = 0; c < nbCanaux; ++c)
                    tampon.clear (c, premier, (int) std::min<int64_t> (latenceProcesseur - lu, dernier) - premier);

            if (! ecriture (tampon, premier, dernier - premier))
                return Issue::ecritureImpossible;
        }

        lu += n;

        if (d.progression)
        {
            const double fait = (double) lu / (double) std::max<int64_t> (1, total);
            if (fait - derniereProgression >= 0.01 || lu == total)
            {
                derniereProgression = fait;
                d.progression (fait);
            }
        }
    }

    regler (IDS[iApprendre], 0.0f);
    finirApprentissage (joueur, nbCanaux, bloc, latenceProcesseur);
    return Issue::fini;
}

juce::AudioBuffer<float> HoteHorsLigne::extraitAuto (const juce::AudioBuffer<float>& entree, int tailleBloc) const
{
    CaptureAuto capture (juce::jlimit (1, 2, processeur.getMainBusNumInputChannels()), processeur.getSampleRate());
    const int bloc = std::max (1, tailleBloc);
    if (entree.getNumChannels() < 1)
        return {};

    juce::AudioBuffer<float> tampon (entree.getNumChannels(), bloc);
    for (int debut = 0; debut < entree.getNumSamples() && ! capture.pleine(); debut += bloc)
    {
        const int n = std::min (bloc, entree.getNumSamples() - debut);
        for (int c = 0; c < entree.getNumChannels(); ++c)
            tampon.copyFrom (c, 0, entree, c, debut, n);
        capture.ajouter (tampon, n);
    }
    return capture.extrait();
}

//==============================================================================
CaptureAuto::CaptureAuto (int nbCanaux, double frequence)
    : capture (nbCanaux, (int) std::ceil (6.0 * frequence))  // six seconds of non-silent input
{
    porte.recommencer (kestrom::autoreglage::PorteSilence::longueurTroncon (frequence));
}

void CaptureAuto::ajouter (const juce::AudioBuffer<float>& bloc, int n)
{
    const int entrees = bloc.getNumChannels();
    if (entrees < 1 || n <= 0 || pleine())
        return;

    pris = porte.ajouter (bloc.getArrayOfReadPointers(), entrees, std::min (n, bloc.getNumSamples()),
                          capture.getArrayOfWritePointers(), capture.getNumChannels(), capture.getNumSamples(), pris);
}

juce::AudioBuffer<float> CaptureAuto::extrait() const
{
    juce::AudioBuffer<float> e (capture.getNumChannels(), pris);
    for (int c = 0; c < capture.getNumChannels(); ++c)
        e.copyFrom (c, 0, capture, c, 0, pris);
    return e;
}

int64_t longueurPrechauffage (const juce::AudioBuffer<float>& debut, double frequence, double frequenceRonflement)
{
    const int64_t disponible = debut.getNumSamples();
    const int64_t voulue = std::min<int64_t> (disponible, (int64_t) std::llround (3.0 * frequence));
    if (! (frequenceRonflement > 0.0) || ! (frequence > 0.0))
        return voulue;

    // The jump back to sample 0 is a click, which the notches answer by
    // ringing at the hum's frequencies: the warm-up ends in the quietest
    // 20 ms it can (a pause), among the whole numbers of hum periods
    // between two and three seconds that land within a tenth of a sample
    // of the best landing, so the hum itself goes on in phase.
    const double periode = frequence / frequenceRonflement;
    const auto plus = (int64_t) std::floor ((double) voulue / periode);
    const auto moins = std::max<int64_t> (1, (int64_t) std::ceil ((double) plus * 2.0 / 3.0));
    if (plus < 1)
        return voulue;

    const auto atterrissage = [periode] (int64_t k) { const double l = (double) k * periode; return std::abs (l - std::round (l)); };
    double ecartMin = 1.0;
    for (auto k = plus; k >= moins; --k)
        ecartMin = std::min (ecartMin, atterrissage (k));

    const auto demiFenetre = (int64_t) std::lround (0.01 * frequence);
    const auto energie = [&] (int64_t centre) {
        double somme = 0.0;
        for (auto i = std::max<int64_t> (0, centre - demiFenetre); i < std::min (disponible, centre + demiFenetre); ++i)
            for (int c = 0; c < debut.getNumChannels(); ++c)
                somme += (double) debut.getSample (c, (int) i) * debut.getSample (c, (int) i);
        return somme;
    };

    int64_t meilleure = -1;
    double energieMin = 0.0;
    for (auto k = plus; k >= moins; --k)
    {
        if (atterrissage (k) > ecartMin + 0.1)
            continue;
        const auto l = std::min (voulue, (int64_t) std::llround ((double) k * periode));
        const auto e = energie (l);
        if (meilleure < 0 || e < 0.9 * energieMin)  // a clearly quieter spot, else the longer warm-up
        {
            meilleure = l;
            energieMin = e;
        }
    }
    return meilleure;
}

double frequenceRonflementMesuree (const juce::AudioBuffer<float>& debut, double frequence, double nominale)
{
    const int fenetre = (int) std::lround (0.4 * frequence);
    const int longueur = debut.getNumSamples();
    if (debut.getNumChannels() < 1 || longueur < 2 * fenetre || fenetre < 16)
        return nominale;

    // The hum's complex amplitude at `nominale` over a Hann window from `depart`.
    const auto amplitude = [&] (int depart) {
        std::complex<double> somme;
        for (int j = 0; j < fenetre; ++j)
        {
            double x = 0.0;
            for (int c = 0; c < debut.getNumChannels(); ++c)
                x += debut.getSample (c, depart + j);
            const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (j + 0.5) / fenetre);
            somme += w * x * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * nominale * (double) (depart + j) / frequence);
        }
        return somme;
    };

    // Demodulated at the nominal frequency, the hum turns by 2 pi (f - nominale) per second.
    const auto a0 = amplitude (0);
    if (std::abs (a0) < 1e-9 * fenetre)
        return nominale;
    double f = nominale;
    for (const int depart : { fenetre, longueur - fenetre })
    {
        const double duree = (double) depart / frequence;
        const double tours = std::arg (amplitude (depart) / a0) / (2.0 * juce::MathConstants<double>::pi);
        // The whole turns the estimate so far predicts, then the measured fraction.
        const double prevus = (f - nominale) * duree;
        f = nominale + (std::round (prevus - tours) + tours) / duree;
    }
    return std::abs (f - nominale) < 0.03 * nominale ? f : nominale;
}

debruiteur::Ronflement::RonflementEntendu ronflementAuDebut (const juce::AudioBuffer<float>& debut, double frequence,
                                                             double frequenceRonflement)
{
    using Entendu = debruiteur::Ronflement::RonflementEntendu;
    Entendu entendu;
    const int longueur = debut.getNumSamples();
    const int nbCanaux = std::min (debut.getNumChannels(), debruiteur::Ronflement::nbCanauxMax);
    if (nbCanaux < 1 || ! (frequence > 0.0) || ! (frequenceRonflement > 0.0))
        return entendu;

    // From the first sound on: a leading digital silence holds no hum.
    int premier = 0;
    const auto silencieux = [&] (int i) {
        for (int c = 0; c < nbCanaux; ++c)
            if (debut.getSample (c, i) != 0.0f)
                return false;
        return true;
    };
    while (premier < longueur && silencieux (premier))
        ++premier;
    const int fenetre = longueur - premier;
    if (fenetre < (int) std::lround (0.2 * frequence))
        return entendu;

    // Each harmonic demodulated over short Hann windows of four periods
    // (which the other harmonics do not reach), half a window apart, on the
    // file's own sample count. A voice's energy sweeps past a line and comes
    // and goes with its syllables, while the hum stays: the hum is what most
    // windows agree on, their geometric median, then the mean of the
    // windows near it.
    const double pi = juce::MathConstants<double>::pi;
    const int longueurFenetre = (int) std::lround (4.0 * frequence / frequenceRonflement);
    if (longueurFenetre < 16 || fenetre < 2 * longueurFenetre)
        return entendu;
    std::vector<double> poids ((size_t) longueurFenetre);
    double somme = 0.0;
    for (int j = 0; j < longueurFenetre; ++j)
        somme += poids[(size_t) j] = 0.5 - 0.5 * std::cos (2.0 * pi * (j + 0.5) / longueurFenetre);

    using Complexe = std::complex<double>;
    std::vector<Complexe> mesures;
    std::vector<double> ecarts;
    const auto mediane = [] (std::vector<double> v) {
        std::nth_element (v.begin(), v.begin() + (std::ptrdiff_t) (v.size() / 2), v.end());
        return v[v.size() / 2];
    };

    entendu.frequenceHz = frequenceRonflement;
    for (int m = 0; m < Entendu::nbHarmoniquesMax && (m + 1) * frequenceRonflement < 0.45 * frequence; ++m)
    {
        entendu.nbHarmoniques = m + 1;
        const double cycles = (m + 1) * frequenceRonflement / frequence;
        for (int c = 0; c < nbCanaux; ++c)
        {
            const float* x = debut.getReadPointer (c);
            const auto pasTour = std::polar (1.0, -2.0 * pi * cycles);
            mesures.clear();
            for (int depart = premier; depart + longueurFenetre <= longueur; depart += longueurFenetre / 2)
            {
                Complexe a, tour = std::polar (1.0, -2.0 * pi * std::fmod (cycles * depart, 1.0));
                for (int j = 0; j < longueurFenetre; ++j, tour *= pasTour)
                    a += poids[(size_t) j] * (double) x[depart + j] * tour;
                mesures.push_back (2.0 * a / somme);
            }

            // Weiszfeld's iterations from the mean.
            Complexe centre;
            for (const auto& p : mesures)
                centre += p;
            centre /= (double) mesures.size();
            for (int iteration = 0; iteration < 50; ++iteration)
            {
                Complexe numerateur;
                double denominateur = 0.0;
                for (const auto& p : mesures)
                {
                    const double w = 1.0 / std::max (std::abs (p - centre), 1e-12);
                    numerateur += w * p;
                    denominateur += w;
                }
                centre = numerateur / denominateur;
            }

            ecarts.clear();
            for (const auto& p : mesures)
                ecarts.push_back (std::abs (p - centre));
            const double limite = 2.0 * mediane (ecarts);
            Complexe moyenne;
            int retenues = 0;
            for (const auto& p : mesures)
                if (std::abs (p - centre) <= limite)
                {
                    moyenne += p;
                    ++retenues;
                }
            entendu.amplitudes[(size_t) m][(size_t) c] = retenues > 0 ? moyenne / (double) retenues : centre;
        }
    }
    return entendu;
}

}  // namespace velourin
