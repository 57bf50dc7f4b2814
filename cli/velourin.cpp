// velourin: cleans a voice recording from the command line with the plug-in's
// own processor, hosted offline.

#include "analysis/Proposition.h"
#include "processor/DebruiteurProcessor.h"
#include "cli/HoteHorsLigne.h"
#include "cli/Options.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <unistd.h>

namespace
{
    int echouer (const juce::String& message)
    {
        std::fprintf (stderr, "velourin : %s\n", message.toRawUTF8());
        return 1;
    }

    void afficher (const juce::String& texte) { std::printf ("%s\n", texte.toRawUTF8()); }

    bool chargerEtat (DebruiteurProcessor& p, const juce::File& fichier, juce::String& erreur)
    {
        juce::MemoryBlock octets;
        if (! fichier.existsAsFile() || ! fichier.loadFileAsData (octets))
        {
            erreur = "etat introuvable : " + fichier.getFullPathName();
            return false;
        }

        if (juce::AudioProcessor::getXmlFromBinary (octets.getData(), (int) octets.getSize()) == nullptr)
        {
            erreur = "etat illisible : " + fichier.getFullPathName();
            return false;
        }

        p.setStateInformation (octets.getData(), (int) octets.getSize());
        return true;
    }

    juce::String origine (int o)
    {
        return o == debruiteur::AnalyseBruit::depuisSilences ? "des silences"
             : o == debruiteur::AnalyseBruit::depuisSuivi   ? "du suivi du bruit"
                                                             : "d'une estimation sans silence";
    }

    void afficherAnalyse (const debruiteur::AnalyseBruit& a, const kestrom::autoreglage::Resultat& r, bool json)
    {
        if (json)
        {
            auto profil = std::make_unique<juce::DynamicObject>();
            profil->setProperty ("pasHz", a.profil.pasHz);
            profil->setProperty ("secondes", (double) a.profil.secondes);
            juce::Array<juce::var> dsp;
            for (auto v : a.profil.dsp)
                dsp.add ((double) v);
            profil->setProperty ("dsp", dsp);

            auto reglages = std::make_unique<juce::DynamicObject>();
            for (const auto& [id, valeur] : r.reglages)
                reglages->setProperty (id, valeur);

            auto objet = std::make_unique<juce::DynamicObject>();
            objet->setProperty ("ronflement", a.ronflement);
            objet->setProperty ("harmoniques", a.harmoniques);
            objet->setProperty ("frequenceRonflement", a.frequenceRonflement);
            objet->setProperty ("niveauRonflement", a.niveauRonflement);
            objet->setProperty ("niveauBruit", a.niveauBruit);
            objet->setProperty ("niveauVoix", a.niveauVoix);
            objet->setProperty ("silences", a.silences);
            objet->setProperty ("origineProfil", a.origineProfil);
            objet->setProperty ("variabilite", a.variabilite);
            objet->setProperty ("profil", profil.release());
            objet->setProperty ("reglages", reglages.release());
            objet->setProperty ("message", r.message);
            objet->setProperty ("erreur", r.erreur);
            afficher (juce::JSON::toString (juce::var (objet.release()), true));
            return;
        }

        afficher ("ronflement : " + (a.ronflement == 0 ? juce::String ("aucun")
                                     : juce::String (a.ronflement == 1 ? "50" : "60") + " Hz, " + juce::String (a.harmoniques)
                                       + " harmonique(s), " + debruiteur::avecVirgule (a.frequenceRonflement, 2) + " Hz, "
                                       + debruiteur::enDb (a.niveauRonflement)));
        afficher ("bruit de fond : " + debruiteur::enDb (a.niveauBruit) + " (profil tire " + origine (a.origineProfil) + ")");
        afficher ("voix : " + debruiteur::enDb (a.niveauVoix));
        afficher ("silences : " + juce::String (a.silences ? "oui" : "non") + ", variabilite " + debruiteur::avecVirgule (a.variabilite, 1) + " dB");

        juce::StringArray reglages;
        for (const auto& [id, valeur] : r.reglages)
            reglages.add (id + "=" + juce::String (valeur));
        if (! reglages.isEmpty())
            afficher ("reglages proposes : " + reglages.joinIntoString (" "));
        afficher (r.reussi() ? r.message : "Auto : " + r.erreur + ".");
    }

    int executer (const velourin::Options& o)
    {
        juce::String erreur;

        auto enregistrement = velourin::lireWav (juce::File::getCurrentWorkingDirectory().getChildFile (o.entree), erreur);
        if (! enregistrement)
            return echouer (erreur);

        DebruiteurProcessor processeur;
        velourin::HoteHorsLigne hote (processeur);
        const int nbCanaux = enregistrement->audio.getNumChannels();

        if (! hote.preparer (nbCanaux, enregistrement->frequence, o.tailleBloc))
            return echouer ("disposition de canaux refusee");

        if (o.info)
        {
            const auto& m = processeur.moteur.getDecoupage();
            afficher ("frequence : " + juce::String (enregistrement->frequence, 0) + " Hz");
            afficher ("canaux : " + juce::String (nbCanaux));
            afficher ("duree : " + juce::String ((double) enregistrement->audio.getNumSamples() / enregistrement->frequence, 3) + " s");
            afficher ("latence : " + juce::String (processeur.getLatencySamples()) + " echantillons");
            afficher ("decoupage : N=" + juce::String (m.tailleFenetre) + " H=" + juce::String (m.pas)
                      + " M=" + juce::String (m.tailleFft) + " K=" + juce::String (m.nbCases));
            return 0;
        }

        if (o.etatACharger.isNotEmpty()
            && ! chargerEtat (processeur, juce::File::getCurrentWorkingDirectory().getChildFile (o.etatACharger), erreur))
            return echouer (erreur);

        if (o.autoReglage || o.analyseSeule)
        {
            // The engine first hears the whole recording, as it would while the
            // user plays the track before clicking Auto: its tracked noise is
            // then part of the analysis.
            velourin::HoteHorsLigne::Deroulement ecoute;
            ecoute.tailleBloc = o.tailleBloc;
            hote.traiter (enregistrement->audio, ecoute);

            debruiteur::AnalyseBruit analyse;
            const auto extrait = hote.extraitAuto (enregistrement->audio, o.tailleBloc);
            const auto resultat = processeur.calculerAuto (extrait, enregistrement->frequence, &analyse);

            if (o.analyseSeule)
            {
                afficherAnalyse (analyse, resultat, o.json);
                return (o.autoStricte && ! resultat.reussi()) ? 1 : 0;
            }

            if (resultat.reussi())
            {
                afficher (resultat.message);
                for (const auto& [id, valeur] : resultat.reglages)
                    hote.regler (id, (float) valeur);
            }
            else
            {
                std::fprintf (stderr, "Auto : %s.\n", resultat.erreur.toRawUTF8());
                if (o.autoStricte)
                    return 1;
            }

            // Back to the start of the recording; what the engine learned stays.
            processeur.reset();
        }

        // Explicit options win over what Auto proposed.
        for (const auto& [id, valeur] : o.parametres)
            hote.regler (id, valeur);

        velourin::HoteHorsLigne::Deroulement d;
        d.tailleBloc = o.tailleBloc;
        d.garderLatence = o.garderLatence;
        d.contourner = o.contourner;
        d.apprendre = o.apprendre;

        if (o.progression || (isatty (STDERR_FILENO) && enregistrement->audio.getNumSamples() > 60.0 * enregistrement->frequence))
        {
            d.progression = [] (double fait)
            {
                std::fprintf (stderr, "\r%3d %%", (int) (fait * 100.0));
                if (fait >= 1.0)
                    std::fprintf (stderr, "\n");
                std::fflush (stderr);
            };
        }

        velourin::Enregistrement resultat;
        resultat.frequence = enregistrement->frequence;
        resultat.audio = hote.traiter (enregistrement->audio, d);

        if (! velourin::ecrireWav (juce::File::getCurrentWorkingDirectory().getChildFile (o.sortie), resultat, o.bitsSortie, erreur))
            return echouer (erreur);

        if (o.etatAEnregistrer.isNotEmpty())
        {
            juce::MemoryBlock etat;
            processeur.getStateInformation (etat);
            const auto fichier = juce::File::getCurrentWorkingDirectory().getChildFile (o.etatAEnregistrer);
            if (! fichier.replaceWithData (etat.getData(), etat.getSize()))
                return echouer ("ecriture de l'etat impossible : " + fichier.getFullPathName());
        }

        return 0;
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    juce::String erreur;
    const auto options = velourin::lireOptions (arguments, erreur);
    if (! options)
        return echouer (erreur);

    if (options->aide)
    {
        std::printf ("%s", velourin::texteAide().toRawUTF8());
        return 0;
    }

    // The processor's parameter objects expect JUCE's message machinery.
    juce::ScopedJuceInitialiser_GUI juce;
    return executer (*options);
}
