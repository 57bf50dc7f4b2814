// velourin: cleans a voice recording from the command line with the plug-in's
// own processor, hosted offline.

#include "analysis/Proposition.h"
#include "processor/DebruiteurProcessor.h"
#include "processor/LectureEtat.h"
#include "cli/HoteHorsLigne.h"
#include "cli/HoteTempsReel.h"
#include "cli/Options.h"
#include "cli/Rapport.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    int echouer (const juce::String& message)
    {
        std::fprintf (stderr, "velourin : %s\n", message.toRawUTF8());
        return 1;
    }

    juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }

    void avertir (const juce::String& message) { std::fprintf (stderr, "velourin : attention, %s\n", message.toRawUTF8()); }

    void afficher (const juce::String& texte) { std::printf ("%s\n", texte.toRawUTF8()); }

    bool chargerEtat (DebruiteurProcessor& p, const juce::File& fichier, juce::String& erreur)
    {
        // A file larger than any state is refused unread.
        const auto tailleMax = (juce::int64) lectureEtat::tailleEntete + lectureEtat::tailleMaxTexte + 1;
        juce::MemoryBlock octets;
        if (! fichier.existsAsFile())
        {
            erreur = u8 ("\xc3\xa9tat introuvable : ") + fichier.getFullPathName();
            return false;
        }
        if (fichier.getSize() > tailleMax)
        {
            erreur = u8 ("\xc3\xa9tat refus\xc3\xa9 (fichier de plus de ") + juce::String (tailleMax / (1 << 20))
                   + u8 (" Mio) : ") + fichier.getFullPathName();
            return false;
        }
        if (! fichier.loadFileAsData (octets))
        {
            erreur = u8 ("\xc3\xa9tat illisible : ") + fichier.getFullPathName();
            return false;
        }

        const auto raison = p.restaurerEtat (octets.getData(), octets.getSize());
        if (raison.isNotEmpty())
        {
            erreur = u8 ("\xc3\xa9tat refus\xc3\xa9 (") + raison + ") : " + fichier.getFullPathName();
            return false;
        }
        return true;
    }

    /** Sets a parameter as the host would; an identifier the processor does not know is a bug, said aloud. */
    bool regler (velourin::HoteHorsLigne& hote, const juce::String& id, float valeur, juce::String& erreur)
    {
        if (hote.regler (id, valeur))
            return true;
        erreur = u8 ("param\xc3\xa8tre inconnu : ") + id;
        return false;
    }

    /** True when both names lead to the same file: the same path, or, for
        files that exist, the same device and inode (links, "./", symlinks). */
    bool memeFichier (const juce::File& a, const juce::File& b)
    {
        if (a == b)
            return true;
        struct stat sa {}, sb {};
        return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0
               && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }

    /** Nothing the user named as a source is written over: checked before any work. */
    bool cheminsSurs (const velourin::Options& o, juce::String& erreur)
    {
        const auto ici = juce::File::getCurrentWorkingDirectory();
        const auto fichier = [&ici] (const juce::String& nom) { return nom.isEmpty() ? juce::File() : ici.getChildFile (nom); };
        const auto entree = fichier (o.entree), sortie = fichier (o.sortie);
        const auto etatLu = fichier (o.etatACharger), etatEcrit = fichier (o.etatAEnregistrer);
        const auto nomme = [] (const juce::File& f) { return f != juce::File(); };

        if (nomme (sortie) && memeFichier (sortie, entree))
            erreur = u8 ("la sortie \xc3\xa9" "craserait l'entr\xc3\xa9" "e : ") + sortie.getFullPathName();
        else if (nomme (sortie) && nomme (etatLu) && memeFichier (sortie, etatLu))
            erreur = u8 ("la sortie \xc3\xa9" "craserait l'\xc3\xa9tat charg\xc3\xa9 : ") + sortie.getFullPathName();
        else if (nomme (etatEcrit) && memeFichier (etatEcrit, entree))
            erreur = u8 ("l'\xc3\xa9tat \xc3\xa9" "craserait l'entr\xc3\xa9" "e : ") + etatEcrit.getFullPathName();
        else if (nomme (etatEcrit) && nomme (sortie) && memeFichier (etatEcrit, sortie))
            erreur = u8 ("l'\xc3\xa9tat et la sortie ont le m\xc3\xaame chemin : ") + etatEcrit.getFullPathName();
        return erreur.isEmpty();
    }

    int executer (const velourin::Options& o)
    {
        juce::String erreur;

        if (! cheminsSurs (o, erreur))
            return echouer (erreur);

        for (const auto& avertissement : velourin::avertissementsOptions (o))
            avertir (avertissement);

        auto enregistrement = velourin::lireWav (juce::File::getCurrentWorkingDirectory().getChildFile (o.entree), erreur);
        if (! enregistrement)
            return echouer (erreur);
        if (enregistrement->avertissement.isNotEmpty())
            avertir (enregistrement->avertissement);

        const double duree = (double) enregistrement->audio.getNumSamples() / enregistrement->frequence;
        if (o.apprendre && ! o.info && ! o.analyseSeule && o.apprendre->first >= duree)
            avertir (u8 ("--learn commence apr\xc3\xa8s la fin du fichier (") + debruiteur::avecVirgule (duree, 1)
                     + u8 (" s) : rien n'est appris"));

        DebruiteurProcessor processeur;
        velourin::HoteHorsLigne hote (processeur);
        const int nbCanaux = enregistrement->audio.getNumChannels();

        if (! hote.preparer (nbCanaux, enregistrement->frequence, o.tailleBloc))
            return echouer (u8 ("disposition de canaux refus\xc3\xa9" "e"));

        if (o.info)
        {
            const auto& m = processeur.moteur.getDecoupage();
            afficher (u8 ("fr\xc3\xa9quence : ") + juce::String (enregistrement->frequence, 0) + " Hz");
            afficher ("canaux : " + juce::String (nbCanaux));
            afficher (u8 ("dur\xc3\xa9" "e : ") + debruiteur::avecVirgule (duree, 3) + " s");
            afficher ("latence : " + juce::String (processeur.getLatencySamples()) + u8 (" \xc3\xa9" "chantillons"));
            afficher (u8 ("d\xc3\xa9" "coupage : N=") + juce::String (m.tailleFenetre) + " H=" + juce::String (m.pas)
                      + " M=" + juce::String (m.tailleFft) + " K=" + juce::String (m.nbCases));
            return 0;
        }

        if (o.etatACharger.isNotEmpty()
            && ! chargerEtat (processeur, juce::File::getCurrentWorkingDirectory().getChildFile (o.etatACharger), erreur))
            return echouer (erreur);

        if ((o.autoReglage && ! o.tempsReel) || o.analyseSeule)
        {
            // The engine first hears the whole recording, as it would while the
            // user plays the track before clicking Auto: its tracked noise is
            // then part of the analysis.
            velourin::HoteHorsLigne::Deroulement ecoute;
            ecoute.tailleBloc = o.tailleBloc;
            hote.traiter (enregistrement->audio, ecoute);

            const auto extrait = hote.extraitAuto (enregistrement->audio, o.tailleBloc);

            if (o.analyseSeule)
            {
                const auto p = processeur.proposer (extrait, enregistrement->frequence, DebruiteurProcessor::reductionMaxAuto);
                afficher (o.json ? velourin::rapportJson (p.analyse, p.resultat) : velourin::rapportTexte (p.analyse, p.resultat));
                return (o.autoStricte && ! p.resultat.reussi()) ? 1 : 0;
            }

            // The Auto button's own computation, run here rather than on its worker.
            const auto resultat = processeur.reglageAuto.calculer (extrait, enregistrement->frequence);

            if (resultat.reussi())
            {
                afficher (resultat.message);
                for (const auto& [id, valeur] : resultat.reglages)
                    if (! regler (hote, id, (float) valeur, erreur))
                        return echouer (erreur);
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

        // Explicit options win over what the offline Auto proposed; in real
        // time they are the starting values the Auto then changes.
        for (const auto& [id, valeur] : o.parametres)
            if (! regler (hote, id, valeur, erreur))
                return echouer (erreur);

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

        if (o.tempsReel)
        {
            // As in a host: the Auto button is clicked as playback starts; the
            // controller listens, computes in the background and sets its
            // values while the file plays.
            if (o.autoReglage)
                processeur.reglageAuto.cliquer (processeur.parametres);

            velourin::HoteTempsReel direct (processeur);
            resultat.audio = direct.jouer (enregistrement->audio, d, o.autoReglage);

            if (o.autoReglage)
            {
                const auto etat = processeur.reglageAuto.etat();
                const auto message = processeur.reglageAuto.message();
                if (etat == kestrom::autoreglage::Auto::Etat::echec)
                {
                    std::fprintf (stderr, "%s\n", message.toRawUTF8());
                    if (o.autoStricte)
                        return 1;
                }
                else if (message.isNotEmpty())
                {
                    afficher (message);
                }
            }
        }
        else
        {
            resultat.audio = hote.traiter (enregistrement->audio, d);
        }

        if (! velourin::ecrireWav (juce::File::getCurrentWorkingDirectory().getChildFile (o.sortie), resultat, o.bitsSortie, erreur))
            return echouer (erreur);

        if (o.etatAEnregistrer.isNotEmpty())
        {
            juce::MemoryBlock etat;
            processeur.getStateInformation (etat);
            const auto fichier = juce::File::getCurrentWorkingDirectory().getChildFile (o.etatAEnregistrer);
            if (! fichier.replaceWithData (etat.getData(), etat.getSize()))
                return echouer (u8 ("\xc3\xa9" "criture de l'\xc3\xa9tat impossible : ") + fichier.getFullPathName());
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
