// velourin: cleans a voice recording from the command line with the plug-in's
// own processor, hosted offline.

#include "analysis/Proposition.h"
#include "processor/DebruiteurProcessor.h"
#include "processor/LectureEtat.h"
#include "cli/EntreeStandard.h"
#include "cli/FichierSortie.h"
#include "cli/EcritureAudio.h"
#include "cli/LectureAudio.h"
#include "cli/HoteHorsLigne.h"
#include "cli/HoteTempsReel.h"
#include "cli/Lot.h"
#include "cli/ImageSpectres.h"
#include "cli/Options.h"
#include "cli/RaisonSysteme.h"
#include "cli/Rapport.h"
#include "look/Texte.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
int echouer (const juce::String& message)
{
    std::fprintf (stderr, "velourin : %s\n", message.toRawUTF8());
    return 1;
}

// What is said goes to the error stream when the audio or the state goes to standard output.
bool sortieStandardPrise = false;

void avertir (const juce::String& message) { std::fprintf (stderr, "velourin : attention, %s\n", message.toRawUTF8()); }

void afficher (const juce::String& texte) { std::fprintf (sortieStandardPrise ? stderr : stdout, "%s\n", texte.toRawUTF8()); }

/** Reads at most `maximum` + 1 bytes of a file: a device or a pipe that
        never ends (/dev/zero) is read no further than a state can be. */
bool lireAuPlus (const juce::File& fichier, size_t maximum, juce::MemoryBlock& octets)
{
    const int fd = ::open (fichier.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    octets.setSize (maximum + 1);
    size_t lus = 0;
    while (lus < octets.getSize())
    {
        const auto n = ::read (fd, static_cast<char*> (octets.getData()) + lus, octets.getSize() - lus);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            const auto pourquoi = errno;
            ::close (fd);
            errno = pourquoi;
            return false;
        }
        if (n == 0)
            break;
        lus += (size_t) n;
    }
    ::close (fd);
    octets.setSize (lus);
    return true;
}

bool chargerEtat (DebruiteurProcessor& p, const juce::File& fichier, juce::String& erreur)
{
    // A state is never larger than this: what passes it is refused, and not read further.
    const auto tailleMax = (size_t) lectureEtat::tailleEntete + (size_t) lectureEtat::tailleMaxTexte + 1;
    juce::MemoryBlock octets;
    if (! fichier.exists())
    {
        erreur = utf8 ("état introuvable : ") + fichier.getFullPathName();
        return false;
    }
    if (! lireAuPlus (fichier, tailleMax, octets))
    {
        erreur = utf8 ("état illisible (") + velourin::raisonSysteme (errno) + ") : " + fichier.getFullPathName();
        return false;
    }
    if (octets.getSize() > tailleMax)
    {
        erreur = utf8 ("état refusé (fichier de plus de ") + juce::String (tailleMax / (1 << 20))
                 + utf8 (" Mio) : ") + fichier.getFullPathName();
        return false;
    }

    const auto raison = p.restaurerEtat (octets.getData(), octets.getSize());
    if (raison.isNotEmpty())
    {
        erreur = utf8 ("état refusé (") + raison + ") : " + fichier.getFullPathName();
        return false;
    }
    return true;
}

/** Sets a parameter as the host would; an identifier the processor does not know is a bug, said aloud. */
bool regler (velourin::HoteHorsLigne& hote, const juce::String& id, float valeur, juce::String& erreur)
{
    if (hote.regler (id, valeur))
        return true;
    erreur = utf8 ("paramètre inconnu : ") + id;
    return false;
}

/** True when both names lead to the same file: the same path, or, for
        files that exist, the same device and inode (links, "./", symlinks). */
bool memeFichier (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    struct stat sa
    {
    }, sb {};
    return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

/** Nothing the user named as a source is written over: checked before any work. */
bool cheminsSurs (const velourin::Options& o, juce::String& erreur)
{
    const auto ici = juce::File::getCurrentWorkingDirectory();
    const auto fichier = [&ici] (const juce::String& nom) { return nom.isEmpty() ? juce::File() : ici.getChildFile (nom); };
    const auto entree = fichier (o.entree), sortie = fichier (o.sortie);
    const auto etatLu = fichier (o.etatACharger), etatEcrit = fichier (o.etatAEnregistrer), image = fichier (o.image);
    const auto nomme = [] (const juce::File& f) { return f != juce::File(); };

    if (nomme (sortie) && memeFichier (sortie, entree))
        erreur = utf8 ("la sortie écraserait l'entrée : ") + sortie.getFullPathName();
    else if (nomme (sortie) && nomme (etatLu) && memeFichier (sortie, etatLu))
        erreur = utf8 ("la sortie écraserait l'état chargé : ") + sortie.getFullPathName();
    else if (nomme (etatEcrit) && memeFichier (etatEcrit, entree))
        erreur = utf8 ("l'état écraserait l'entrée : ") + etatEcrit.getFullPathName();
    else if ((nomme (etatEcrit) && nomme (sortie) && memeFichier (etatEcrit, sortie))
             || (velourin::FichierSortie::estSortieStandard (o.etatAEnregistrer) && velourin::FichierSortie::estSortieStandard (o.sortie)))
        erreur = utf8 ("l'état et la sortie ont le même chemin : ") + etatEcrit.getFullPathName();
    else if (nomme (image) && (memeFichier (image, entree) || memeFichier (image, etatLu)))
        erreur = utf8 ("l'image écraserait l'entrée : ") + image.getFullPathName();
    else if (nomme (image)
             && (memeFichier (image, sortie) || memeFichier (image, etatEcrit)
                 || (velourin::FichierSortie::estSortieStandard (o.image)
                     && (velourin::FichierSortie::estSortieStandard (o.sortie) || velourin::FichierSortie::estSortieStandard (o.etatAEnregistrer)))))
        erreur = utf8 ("l'image et une autre sortie ont le même chemin : ") + image.getFullPathName();
    return erreur.isEmpty();
}

// Set by SIGINT, SIGTERM or SIGHUP (the terminal closed), looked at
// between blocks; a second signal removes the temporary files at once.
volatile std::sig_atomic_t signalRecu = 0;
char entreeSignal[4096] = {};  // the copy of the input, when it has a name, removed likewise

void surSignal (int numero)
{
    if (signalRecu != 0)
    {
        velourin::FichierSortie::effacerProvisoires();
        if (entreeSignal[0] != '\0')
            ::unlink (entreeSignal);
        ::_exit (128 + numero);
    }
    signalRecu = numero;
}

void installerSignaux()
{
    struct sigaction a
    {};
    a.sa_handler = surSignal;
    sigemptyset (&a.sa_mask);
    for (const int numero : { SIGINT, SIGTERM, SIGHUP })
    {
        // A signal the caller ignores (nohup, trap '', a script's background
        // job) stays ignored: the run it was protected for goes on.
        struct sigaction avant
        {};
        if (::sigaction (numero, nullptr, &avant) == 0 && avant.sa_handler == SIG_IGN)
            continue;
        ::sigaction (numero, &a, nullptr);
    }
    std::signal (SIGPIPE, SIG_IGN);  // a closed pipe is a write error, said as such
}

/** True for a named pipe: read as standard input is, copied first. */
bool estUnTube (const juce::String& nom)
{
    struct stat s
    {};
    return nom != "-" && ::stat (juce::File::getCurrentWorkingDirectory().getChildFile (nom).getFullPathName().toRawUTF8(), &s) == 0
           && S_ISFIFO (s.st_mode);
}

/** Writes the state as the audio is written, beside its name; the
        caller's `terminer` puts it in place. */
bool ecrireEtat (DebruiteurProcessor& p, const juce::String& nom, velourin::FichierSortie& fichier, juce::String& erreur)
{
    juce::MemoryBlock etat;
    p.getStateInformation (etat);
    if (! fichier.ouvrir (nom, erreur))
    {
        erreur = utf8 ("état : ") + erreur;
        return false;
    }
    if (! fichier.ecrire (etat.getData(), etat.getSize()))
    {
        erreur = utf8 ("écriture de l'état impossible (") + velourin::raisonSysteme (errno) + ") : "
                 + fichier.nomAffiche();
        fichier.abandonner();
        return false;
    }
    return true;
}

/** After Auto's sentence: the explicit options that replaced some of its
        proposal, e.g. "--reduction 3 (au lieu de 19,5)"; empty when none did. */
juce::String remplacees (const std::vector<std::pair<juce::String, double>>& proposes,
                         const std::vector<std::pair<juce::String, float>>& explicites)
{
    juce::StringArray mots;
    std::vector<juce::String> vus;
    for (auto i = explicites.rbegin(); i != explicites.rend(); ++i)  // the last value given wins
    {
        const auto& id = i->first;
        if (std::find (vus.begin(), vus.end(), id) != vus.end())
            continue;
        vus.push_back (id);
        const auto propose = std::find_if (proposes.begin(), proposes.end(), [&id] (const auto& r) { return r.first == id; });
        const auto option = velourin::enOptions ({ { id, (double) i->second } });
        if (propose == proposes.end() || (float) propose->second == i->second || option.isEmpty())
            continue;
        mots.insert (0, option + utf8 (" (au lieu de ") + velourin::enOptions ({ *propose }).fromFirstOccurrenceOf (" ", false, false) + ")");
    }
    return mots.isEmpty() ? juce::String() : utf8 ("remplacé par tes options : ") + mots.joinIntoString (", ");
}

/** "48 000 Hz, 2 canaux, 12,3 s" */
juce::String decrire (double frequence, int nbCanaux, juce::int64 longueur)
{
    return debruiteur::avecMilliers ((juce::int64) frequence) + " Hz, " + juce::String (nbCanaux) + (nbCanaux > 1 ? " canaux, " : " canal, ")
           + debruiteur::avecVirgule ((double) longueur / frequence, 1) + " s";
}

/** The warm-up: its length from the file's first seconds, and when Hum is
        on, the mains frequency measured there near the one chosen and the
        hum heard at the file's start, which the notches take up at sample 0. */
void preparerPrechauffage (DebruiteurProcessor& p, velourin::LectureAudio& lecture, juce::int64 longueur,
                           velourin::HoteHorsLigne::Deroulement& d)
{
    auto* hum = p.parametre (IDS[iRonflement]);
    const auto choix = (int) std::lround (hum->convertFrom0to1 (hum->getValue()));
    const auto voulue = std::min<juce::int64> (longueur, (juce::int64) std::llround (3.0 * lecture.frequence));
    d.prechauffage = voulue;
    d.ronflementDebut.reset();
    if (choix == 0)
        return;

    juce::AudioBuffer<float> debut (lecture.nbCanaux, (int) voulue);
    if (voulue == 0 || ! lecture.lire (debut, 0, (int) voulue))
        return;
    const auto secteur = velourin::frequenceRonflementMesuree (debut, lecture.frequence, choix == 1 ? 50.0 : 60.0);
    d.prechauffage = velourin::longueurPrechauffage (debut, lecture.frequence, secteur);
    d.ronflementDebut = velourin::ronflementAuDebut (debut, lecture.frequence, secteur);
}

using Issue = velourin::HoteHorsLigne::Issue;

/** One run of the command, from its options to its exit status. Each
        step answers with the status when the command ends there. */
class Commande
{
public:
    explicit Commande (const velourin::Options& demandees) : o (demandees) {}

    int executer()
    {
        if (const auto fin = recevoirFlux())
            return *fin;
        if (const auto fin = ouvrirEntree())
            return *fin;

        processeur = std::make_unique<DebruiteurProcessor>();
        processeur->choisirSuivi (o.methodeSuivi);
        // Hindsight for a file only: live, the future is not there yet (and
        // the analysis alone hears the file as the plug-in does).
        processeur->choisirRecul (o.recul && ! o.tempsReel && ! o.info && ! o.analyseSeule);
        hote = std::make_unique<velourin::HoteHorsLigne> (*processeur);

        if (! hote->preparer (lecture.nbCanaux, lecture.frequence, o.tailleBloc))
            return echouer (utf8 ("disposition de canaux refusée"));

        if (o.info)
            return afficherInfo();

        if (o.etatACharger.isNotEmpty() && ! chargerEtat (*processeur, ici.getChildFile (o.etatACharger), erreur))
            return echouer (erreur);

        installerSignaux();
        preparerAvancement();
        if (ecouteAvant())
            if (const auto fin = ecouterAvant())
                return *fin;

        // Explicit options win over what the offline Auto proposed; in real
        // time they are the starting values the Auto then changes.
        for (const auto& [id, valeur] : o.parametres)
            if (! regler (*hote, id, valeur, erreur))
                return echouer (erreur);

        preparerDeroulement();
        if (! sortie.ouvrir (o.sortie, lecture.frequence, lecture.nbCanaux, bitsDemandes(), lecture.longueur, erreur))
            return echouer (erreur);

        if (const auto fin = o.tempsReel ? jouerEnDirect() : traiterHorsLigne())
            return *fin;
        return terminer();
    }

private:
    /** "-" as the input, or a named pipe: the recording comes as a stream,
            copied to a temporary file first; messages name it as the user did. */
    std::optional<int> recevoirFlux()
    {
        const bool tube = estUnTube (o.entree);
        if (tube && ! cheminsSurs (o, erreur))
            return echouer (erreur);
        if (o.entree != "-" && ! tube)
            return std::nullopt;

        installerSignaux();
        nomCopie = tube ? ici.getChildFile (o.entree).getFullPathName() : utf8 ("entrée standard");
        const int source = tube ? ::open (nomCopie.toRawUTF8(), O_RDONLY | O_CLOEXEC) : STDIN_FILENO;
        if (source < 0)
            return echouer ("lecture impossible (" + velourin::raisonSysteme (errno) + ") : " + nomCopie);
        const bool copiee = copie.copier (
            source, tube ? nomCopie : utf8 ("l'entrée standard"),
            [] { return signalRecu != 0; }, erreur);
        if (tube)
            ::close (source);
        if (! copiee)
            return signalRecu != 0 ? (echouer (erreur), 128 + (int) signalRecu) : echouer (erreur);
        std::snprintf (entreeSignal, sizeof (entreeSignal), "%s", copie.fichierVisible().c_str());
        o.entree = juce::String (copie.chemin());
        return std::nullopt;
    }

    /** The paths checked, the input opened and where the results go
            checked, before anything is computed. */
    std::optional<int> ouvrirEntree()
    {
        if (! cheminsSurs (o, erreur))
            return echouer (erreur);

        ecritAudio = ! o.info && ! o.analyseSeule;
        sortieStandardPrise = (ecritAudio && velourin::FichierSortie::estSortieStandard (o.sortie))
                              || (o.etatAEnregistrer.isNotEmpty() && velourin::FichierSortie::estSortieStandard (o.etatAEnregistrer))
                              || (ecritAudio && velourin::FichierSortie::estSortieStandard (o.image));

        for (const auto& avertissement : velourin::avertissementsOptions (o))
            avertir (avertissement);

        if (! lecture.ouvrir (ici.getChildFile (o.entree), erreur))
            return echouer (nommer (erreur));
        if (lecture.avertissement.isNotEmpty())
            avertir (nommer (lecture.avertissement));

        if (ecritAudio && ! velourin::FichierSortie::verifier (o.sortie, erreur))
            return echouer (erreur);
        if (ecritAudio && ! velourin::EcritureAudio::accepte (o.sortie, lecture.frequence, lecture.nbCanaux, bitsDemandes(), erreur))
            return echouer (erreur);
        if (o.etatAEnregistrer.isNotEmpty() && ! velourin::FichierSortie::verifier (o.etatAEnregistrer, erreur))
            return echouer (utf8 ("état : ") + erreur);
        if (ecritAudio && o.image.isNotEmpty())
        {
            if (! velourin::FichierSortie::verifier (o.image, erreur))
                return echouer (utf8 ("image : ") + erreur);
            spectres = std::make_unique<velourin::ImageSpectres> (lecture.frequence, lecture.longueur);
        }

        if (o.apprendre && ecritAudio && o.apprendre->first >= duree())
            avertir (utf8 ("--learn commence après la fin du fichier (") + debruiteur::avecVirgule (duree(), 1)
                     + utf8 (" s) : rien n'est appris"));
        return std::nullopt;
    }

    int afficherInfo()
    {
        const auto& m = processeur->decoupage();
        afficher (utf8 ("fréquence : ") + juce::String (lecture.frequence, 0) + " Hz");
        afficher ("canaux : " + juce::String (lecture.nbCanaux));
        afficher (utf8 ("durée : ") + debruiteur::avecVirgule (duree(), 3) + " s");
        afficher ("latence : " + juce::String (processeur->getLatencySamples()) + utf8 (" échantillons"));
        afficher (utf8 ("découpage : N=") + juce::String (m.tailleFenetre) + " H=" + juce::String (m.pas)
                  + " M=" + juce::String (m.tailleFft) + " K=" + juce::String (m.nbCases));
        return 0;
    }

    /** With Auto offline the file is heard twice: the first pass is the first half. */
    bool ecouteAvant() const { return (o.autoReglage && ! o.tempsReel) || o.analyseSeule; }

    void preparerAvancement()
    {
        if (o.descripteurAvancement >= 0)
        {
            // In a batch: the fraction to the batch, which shows one line for all.
            avancement = [fd = o.descripteurAvancement] (double fait) {
                char ligne[32];
                const int n = std::snprintf (ligne, sizeof (ligne), "%.4f\n", fait);
                if (::write (fd, ligne, (size_t) n) < 0) {}
            };
            return;
        }
        if (o.progression || (isatty (STDERR_FILENO) && lecture.longueur > 60.0 * lecture.frequence))
            avancement = [] (double fait) {
                std::fprintf (stderr, "\r%3d %%", (int) (fait * 100.0));
                if (fait >= 1.0)
                    std::fprintf (stderr, "\n");
                std::fflush (stderr);
            };
    }

    /** The engine first hears the whole recording, as it would while the
            user plays the track before clicking Auto: its tracked noise is
            then part of the analysis. The excerpt is taken on the way. */
    std::optional<int> ecouterAvant()
    {
        const int nbCanaux = lecture.nbCanaux;
        const auto longueur = lecture.longueur;
        velourin::CaptureAuto capture (nbCanaux, lecture.frequence);
        velourin::HoteHorsLigne::Deroulement ecoute;
        ecoute.tailleBloc = o.tailleBloc;
        ecoute.interrompu = interrompu;
        if (avancement)
            ecoute.progression = o.analyseSeule ? avancement
                                                : std::function<void (double)> ([avancement = avancement] (double fait) { avancement (0.5 * fait); });
        const auto issue = hote->traiterFlux (
            nbCanaux, longueur,
            [&] (juce::AudioBuffer<float>& tampon, int64_t debut, int n) {
                if (! lecture.lire (tampon, debut, n))
                    return false;
                capture.ajouter (tampon, (int) std::clamp<int64_t> (longueur - debut, 0, n));
                return true;
            },
            [] (const juce::AudioBuffer<float>&, int, int) { return true; }, ecoute);
        if (issue != Issue::fini)
            return arrete (issue);

        const auto extrait = capture.extrait();
        if (o.analyseSeule)
            return analyserSeulement (extrait);
        if (const auto fin = appliquerAuto (extrait))
            return fin;

        // Back to the start of the recording; what the engine learned stays.
        processeur->reset();
        return std::nullopt;
    }

    int analyserSeulement (const juce::AudioBuffer<float>& extrait)
    {
        const auto p = processeur->proposer (extrait, lecture.frequence, DebruiteurProcessor::reductionMaxAuto);
        afficher (o.json ? velourin::rapportJson (p.analyse, p.resultat) : velourin::rapportTexte (p.analyse, p.resultat));
        return (o.autoStricte && ! p.resultat.reussi()) ? 1 : 0;
    }

    /** The Auto button's own computation, run here rather than on its worker. */
    std::optional<int> appliquerAuto (const juce::AudioBuffer<float>& extrait)
    {
        const auto resultat = processeur->controleurAuto().calculer (extrait, lecture.frequence);
        if (resultat.reussi())
        {
            afficher (resultat.message);
            const auto remplace = remplacees (resultat.reglages, o.parametres);
            if (remplace.isNotEmpty())
                afficher (remplace);
            for (const auto& [id, valeur] : resultat.reglages)
                if (! regler (*hote, id, (float) valeur, erreur))
                    return echouer (erreur);
        }
        else
        {
            std::fprintf (stderr, "%s\n", kestrom::autoreglage::Auto::texteEchec (resultat.erreur).toRawUTF8());
            if (o.autoStricte)
                return 1;
        }
        return std::nullopt;
    }

    void preparerDeroulement()
    {
        d.tailleBloc = o.tailleBloc;
        d.garderLatence = o.garderLatence;
        d.contourner = o.contourner;
        d.apprendre = o.apprendre;
        d.interrompu = interrompu;

        if (avancement)
            d.progression = ecouteAvant() ? std::function<void (double)> ([avancement = avancement] (double fait) { avancement (0.5 + 0.5 * fait); })
                                          : avancement;
    }

    /** As in a host: the Auto button is clicked as playback starts; the
            controller listens, computes in the background and sets its
            values while the file plays. */
    std::optional<int> jouerEnDirect()
    {
        auto enregistrement = velourin::lireAudio (ici.getChildFile (o.entree), erreur);
        if (! enregistrement)
            return echouer (nommer (erreur));

        if (o.autoReglage)
            processeur->cliquerAuto();

        velourin::HoteTempsReel direct (*processeur);
        const auto audio = direct.jouer (enregistrement->audio, d, o.autoReglage);
        if (spectres)
            spectres->enregistrements (enregistrement->audio, audio);
        if (! sortie.ecrire (audio, 0, audio.getNumSamples()))
            return echouer (utf8 ("écriture impossible (") + velourin::raisonSysteme (errno) + ") : " + sortie.nomAffiche());

        if (o.autoReglage)
        {
            const auto etatAuto = processeur->controleurAuto().etat();
            const auto message = processeur->controleurAuto().message();
            if (etatAuto == kestrom::autoreglage::Auto::Etat::echec)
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
        return std::nullopt;
    }

    /** The warm start: the file's own beginning settles the noise
            tracker and the hum notches before its first sample. Learn from
            the file's first window would hear the junction (the warm-up's
            end before sample 0): it starts cold instead. */
    std::optional<int> traiterHorsLigne()
    {
        const bool apprendDesLeDebut = o.apprendre && o.apprendre->first * lecture.frequence < processeur->getLatencySamples();
        if (! o.demarrageFroid && ! apprendDesLeDebut)
            preparerPrechauffage (*processeur, lecture, lecture.longueur, d);

        const auto issue = hote->traiterFlux (
            lecture.nbCanaux, lecture.longueur,
            [this] (juce::AudioBuffer<float>& tampon, int64_t debut, int n) {
                if (! lecture.lire (tampon, debut, n))
                    return false;
                if (spectres)
                    spectres->entree (tampon, debut, n);
                return true;
            },
            [this] (const juce::AudioBuffer<float>& tampon, int debut, int n) {
                if (spectres)
                    spectres->sortie (tampon, debut, n);
                return sortie.ecrire (tampon, debut, n);
            },
            d);
        if (issue == Issue::ecritureImpossible)
        {
            const auto raison = velourin::raisonSysteme (errno);
            sortie.abandonner();
            return echouer (utf8 ("écriture impossible (") + raison + ") : " + sortie.nomAffiche());
        }
        if (issue != Issue::fini)
            return arrete (issue);
        return std::nullopt;
    }

    /** Both outputs are written in full before either takes its name: a
            state that cannot be written leaves the old audio as well. The
            image only shows the audio: its path was checked before the
            work, and should it fail still, the audio is kept and the
            failure said. */
    int terminer()
    {
        if (signalRecu != 0)
            return arrete (Issue::interrompu);
        const bool avecEtat = o.etatAEnregistrer.isNotEmpty();
        if (avecEtat && ! ecrireEtat (*processeur, o.etatAEnregistrer, etat, erreur))
            return echouer (erreur);
        juce::String erreurImage;
        const bool avecImage = spectres != nullptr && spectres->ecrire (o.image, legendesImage(), image, erreurImage);
        if (! sortie.terminer (erreur))
            return echouer (erreur);
        if (avecEtat && ! etat.terminer (erreur))
            return echouer (utf8 ("état : ") + erreur);
        if (avecImage)
            image.terminer (erreurImage);

        afficher (utf8 ("écrit : ") + sortie.nomAffiche() + " ("
                  + decrire (lecture.frequence, lecture.nbCanaux, lecture.longueur) + ")");
        if (erreurImage.isNotEmpty())
            return echouer (utf8 ("image : ") + erreurImage);
        if (avecImage)
            afficher (utf8 ("image : ") + image.nomAffiche());
        return 0;
    }

    /** The names as the user gave them, what the recording holds, the settings used. */
    velourin::ImageSpectres::Legendes legendesImage() const
    {
        const auto nom = [this] (const juce::String& chemin) {
            return velourin::FichierSortie::estSortieStandard (chemin) ? juce::String() : ici.getChildFile (chemin).getFileName();
        };
        velourin::ImageSpectres::Legendes l;
        l.entree = copie.chemin().empty() ? nom (o.entree) : estUnTube (nomCopie) ? nom (nomCopie)
                                                                                  : nomCopie;
        l.sortie = velourin::FichierSortie::estSortieStandard (o.sortie) ? sortie.nomAffiche() : nom (o.sortie);
        l.description = decrire (lecture.frequence, lecture.nbCanaux, lecture.longueur);
        for (size_t i = 0; i < IDS.size(); ++i)
            l.reglages.push_back (processeur->valeur (i));
        return l;
    }

    int arrete (Issue issue)
    {
        return issue == Issue::interrompu
                   ? (echouer (utf8 ("interrompu, aucune sortie écrite")), 128 + (int) signalRecu)
                   : echouer (nommer ("lecture impossible : " + ici.getChildFile (o.entree).getFullPathName()));
    }

    /** A message about the stream's copy names the stream as the user did. */
    juce::String nommer (juce::String texte) const
    {
        const auto& chemin = copie.chemin();
        return chemin.empty() ? texte : texte.replace (juce::String (chemin), nomCopie);
    }

    double duree() const { return (double) lecture.longueur / lecture.frequence; }

    /** --bits when given; 0 leaves the choice to the output's format. */
    int bitsDemandes() const { return o.donnees.contains ("--bits") ? o.bitsSortie : 0; }

    velourin::Options o;
    const juce::File ici = juce::File::getCurrentWorkingDirectory();
    juce::String erreur;
    velourin::EntreeStandard copie;
    juce::String nomCopie;
    bool ecritAudio = false;
    velourin::LectureAudio lecture;
    std::unique_ptr<DebruiteurProcessor> processeur;  // made once the input is known to be readable
    std::unique_ptr<velourin::HoteHorsLigne> hote;
    const std::function<bool()> interrompu = [] { return signalRecu != 0; };
    std::function<void (double)> avancement;
    velourin::HoteHorsLigne::Deroulement d;
    velourin::EcritureAudio sortie;
    velourin::FichierSortie etat;
    std::unique_ptr<velourin::ImageSpectres> spectres;  // gathered while the audio goes by, with --image
    velourin::FichierSortie image;
};
}

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (utf8 (argv[i]));

    juce::String erreur;
    const auto options = velourin::lireOptions (arguments, erreur);
    if (! options)
        return echouer (erreur);

    if (options->aide)
    {
        std::printf ("%s", velourin::texteAide().toRawUTF8());
        return 0;
    }
    if (options->version)
    {
        std::printf ("%s\n", velourin::texteVersion().toRawUTF8());
        return 0;
    }

    const auto traiterUn = [] (const velourin::Options& o) {
        // The processor's parameter objects expect JUCE's message machinery.
        juce::ScopedJuceInitialiser_GUI juce;
        return Commande (o).executer();
    };
    if (options->dossierSortie.isNotEmpty())
        return velourin::traiterLot (*options, traiterUn);
    return traiterUn (*options);
}
