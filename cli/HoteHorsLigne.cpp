#include "cli/HoteHorsLigne.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <chrono>
#include <thread>

namespace velourin
{

namespace
{
    juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }

    constexpr double frequenceMin = 8000.0, frequenceMax = 768000.0;

    /** Where the samples start: just past the "data" chunk's header, found by
        walking the RIFF chunks; -1 when there is no such chunk. */
    juce::int64 debutDonnees (juce::InputStream& flux)
    {
        char entete[12];
        if (flux.read (entete, 12) != 12)
            return -1;

        const auto taille = flux.getTotalLength();
        for (juce::int64 position = 12; position + 8 <= taille;)
        {
            char id[4];
            if (! flux.setPosition (position) || flux.read (id, 4) != 4)
                return -1;
            const auto longueur = (juce::int64) (juce::uint32) flux.readInt();
            if (std::memcmp (id, "data", 4) == 0)
                return position + 8;
            position += 8 + longueur + (longueur & 1);
        }
        return -1;
    }
}

std::optional<Enregistrement> lireWav (const juce::File& fichier, juce::String& erreur)
{
    if (! fichier.existsAsFile())
    {
        erreur = (fichier.exists() ? "pas un fichier ordinaire : " : "fichier introuvable : ") + fichier.getFullPathName();
        return std::nullopt;
    }

    auto flux = std::make_unique<juce::FileInputStream> (fichier);
    if (flux->failedToOpen())
    {
        erreur = "lecture impossible (" + flux->getStatus().getErrorMessage() + ") : " + fichier.getFullPathName();
        return std::nullopt;
    }

    // What the file can hold, whatever its header claims.
    const auto debut = debutDonnees (*flux);
    const auto octetsPresents = flux->getTotalLength() - std::max<juce::int64> (0, debut);
    flux->setPosition (0);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> lecteur (wav.createReaderFor (flux.release(), true));

    if (lecteur == nullptr)
    {
        erreur = "pas un fichier WAV lisible : " + fichier.getFullPathName();
        return std::nullopt;
    }

    if (lecteur->numChannels < 1 || lecteur->numChannels > 2)
    {
        // The header's field is 16 bits; the reader may have widened it with its sign.
        erreur = juce::String ((juce::int64) (lecteur->numChannels & 0xffffu)) + " canaux dans " + fichier.getFileName()
                 + u8 (" : seuls le mono et la st\xc3\xa9r\xc3\xa9o sont trait\xc3\xa9s");
        return std::nullopt;
    }

    // The engine sizes its buffers from the rate: an absurd one would ask for gigabytes.
    if (! (lecteur->sampleRate >= frequenceMin && lecteur->sampleRate <= frequenceMax))
    {
        erreur = u8 ("fr\xc3\xa9quence non prise en charge (") + juce::String ((juce::int64) lecteur->sampleRate)
                 + u8 (" Hz ; de 8000 \xc3\xa0 768000 Hz) : ") + fichier.getFullPathName();
        return std::nullopt;
    }

    const auto octetsParTrame = (juce::int64) lecteur->numChannels * std::max (1, ((int) lecteur->bitsPerSample + 7) / 8);
    const auto presents = octetsPresents / octetsParTrame;

    Enregistrement e;
    auto longueur = lecteur->lengthInSamples;
    if (longueur > presents)
    {
        e.avertissement = u8 ("fichier tronqu\xc3\xa9, lu jusqu'o\xc3\xb9 il va (") + juce::String (presents) + u8 (" \xc3\xa9" "chantillons sur ")
                          + juce::String (longueur) + u8 (" annonc\xc3\xa9s) : ") + fichier.getFullPathName();
        longueur = presents;
    }

    if (longueur > std::numeric_limits<int>::max() / 2)
    {
        erreur = "fichier trop long : " + fichier.getFullPathName();
        return std::nullopt;
    }

    e.frequence = lecteur->sampleRate;
    e.audio.setSize ((int) lecteur->numChannels, (int) longueur);
    e.audio.clear();

    if (e.audio.getNumSamples() > 0
        && ! lecteur->read (&e.audio, 0, e.audio.getNumSamples(), 0, true, e.audio.getNumChannels() > 1))
    {
        erreur = "lecture impossible : " + fichier.getFullPathName();
        return std::nullopt;
    }

    return e;
}

bool ecrireWav (const juce::File& fichier, const Enregistrement& e, int bits, juce::String& erreur)
{
    if (fichier.isDirectory())
    {
        erreur = "la sortie est un dossier : " + fichier.getFullPathName();
        return false;
    }

    // Written beside the target, then moved over it, so a failure never
    // leaves half a file under the requested name.
    const auto provisoire = fichier.getSiblingFile ("." + fichier.getFileName() + ".part");
    provisoire.deleteFile();

    {
        auto flux = provisoire.createOutputStream();
        if (flux == nullptr || flux->failedToOpen())
        {
            erreur = juce::String::fromUTF8 ("\xc3\xa9" "criture impossible : ") + fichier.getFullPathName();
            return false;
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> ecrivain (
            wav.createWriterFor (flux.get(), e.frequence, (unsigned int) e.audio.getNumChannels(), bits, {}, 0));

        if (ecrivain == nullptr)
        {
            erreur = juce::String::fromUTF8 ("format de sortie refus\xc3\xa9 (") + juce::String (bits) + " bits, "
                     + juce::String (e.frequence) + " Hz) : " + fichier.getFullPathName();
            return false;
        }

        flux.release();  // now owned by the writer

        if (! ecrivain->writeFromAudioSampleBuffer (e.audio, 0, e.audio.getNumSamples()))
        {
            erreur = juce::String::fromUTF8 ("\xc3\xa9" "criture impossible : ") + fichier.getFullPathName();
            return false;
        }
    }

    if (! provisoire.moveFileTo (fichier))
    {
        provisoire.deleteFile();
        erreur = juce::String::fromUTF8 ("\xc3\xa9" "criture impossible : ") + fichier.getFullPathName();
        return false;
    }

    return true;
}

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
    auto* parametre = processeur.parametres.getParameter (id);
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
    const int latence = d.garderLatence ? 0 : processeur.getLatencySamples();
    const int bloc = std::max (1, d.tailleBloc);
    const double frequence = processeur.getSampleRate();

    juce::AudioBuffer<float> sortie (nbCanaux, longueur);
    sortie.clear();

    // Learn switched as a host's automation would, at the exact sample.
    int64_t debutApprentissage = -1, finApprentissage = -1;
    if (d.apprendre)
    {
        debutApprentissage = (int64_t) std::llround (d.apprendre->first * frequence);
        // Past the end of the recording, Learn ends with it: the silence fed
        // to flush the latency is not noise to learn.
        finApprentissage = std::min<int64_t> (longueur, (int64_t) std::llround (d.apprendre->second * frequence));
    }

    juce::AudioBuffer<float> tampon (nbCanaux, bloc);
    juce::MidiBuffer midi;
    const int64_t total = (int64_t) longueur + latence;
    int64_t lu = 0;
    double derniereProgression = -1.0;
    const auto depart = std::chrono::steady_clock::now();

    while (lu < total)
    {
        int n = (int) std::min<int64_t> (bloc, total - lu);

        for (const auto evenement : { debutApprentissage, finApprentissage })
            if (evenement > lu && evenement < lu + n)
                n = (int) (evenement - lu);

        // In real time a block is handed over when its first sample is due,
        // as a sound card would; late blocks go at once and the pace resumes.
        if (d.tempsReel && frequence > 0.0)
            std::this_thread::sleep_until (depart + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                                                         std::chrono::duration<double> ((double) lu / frequence)));

        if (lu == debutApprentissage)
            regler ("apprendre", 1.0f);
        if (lu == finApprentissage)
            regler ("apprendre", 0.0f);

        tampon.setSize (nbCanaux, n, false, false, true);
        tampon.clear();
        const int disponibles = (int) std::clamp<int64_t> (longueur - lu, 0, n);
        for (int c = 0; c < nbCanaux; ++c)
            if (disponibles > 0)
                tampon.copyFrom (c, 0, entree, c, (int) lu, disponibles);

        if (d.contourner)
            processeur.processBlockBypassed (tampon, midi);
        else
            processeur.processBlock (tampon, midi);

        // Output sample lu + j belongs at lu + j - latence.
        for (int j = 0; j < n; ++j)
        {
            const int64_t cible = lu + j - latence;
            if (cible < 0 || cible >= longueur)
                continue;
            for (int c = 0; c < nbCanaux; ++c)
                sortie.setSample (c, (int) cible, tampon.getSample (c, j));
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

    regler ("apprendre", 0.0f);

    // Learn ends at the engine's next frame with Learn off. When the recording
    // stops before one (latency kept, or Learn held to the very end), a little
    // silence completes the capture; its output belongs to no sample.
    for (int fini = 0; processeur.moteur.apprentissageEnCours.load() && fini <= processeur.getLatencySamples(); fini += bloc)
    {
        tampon.setSize (nbCanaux, bloc, false, false, true);
        tampon.clear();
        if (d.contourner)
            processeur.processBlockBypassed (tampon, midi);
        else
            processeur.processBlock (tampon, midi);
    }

    return sortie;
}

juce::AudioBuffer<float> HoteHorsLigne::extraitAuto (const juce::AudioBuffer<float>& entree, int tailleBloc) const
{
    constexpr double dureeEcoute = 6.0;   // s of non-silent input
    constexpr float seuilSilence = 0.001f;

    const int capacite = (int) std::ceil (dureeEcoute * processeur.getSampleRate());
    const int nbCanaux = juce::jlimit (1, 2, processeur.getMainBusNumInputChannels());
    const int entrees = entree.getNumChannels();
    const int bloc = std::max (1, tailleBloc);

    juce::AudioBuffer<float> capture (nbCanaux, capacite);
    int pris = 0;

    if (entrees < 1)
        return {};

    for (int debut = 0; debut < entree.getNumSamples() && pris < capacite; debut += bloc)
    {
        const int n = std::min (bloc, entree.getNumSamples() - debut);

        float crete = 0.0f;
        for (int c = 0; c < entrees; ++c)
            crete = std::max (crete, entree.getMagnitude (c, debut, n));
        if (crete < seuilSilence)
            continue;

        const int m = std::min (n, capacite - pris);
        for (int c = 0; c < nbCanaux; ++c)
            capture.copyFrom (c, pris, entree, std::min (c, entrees - 1), debut, m);
        pris += m;
    }

    capture.setSize (nbCanaux, pris, true);
    return capture;
}

} // namespace velourin
