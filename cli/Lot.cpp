#include "cli/Lot.h"
#include "cli/RaisonSysteme.h"
#include "look/Texte.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velourin
{

namespace
{
    volatile std::sig_atomic_t signalLot = 0;

    void surSignalLot (int numero) { signalLot = numero; }

    /** One file of the batch, and its run once started. */
    struct Travail
    {
        juce::String entree, sortie;
        double poids = 1.0;  // its share of the batch's progress: its size
        pid_t pid = -1;
        int flux[3] = { -1, -1, -1 };  // its standard output, its error stream, its progress
        std::string dit[3];            // what came through each
        double fait = 0.0;
        bool fini = false;
        int statut = 0;
    };

    int ecrireTout (int fd, const std::string& texte)
    {
        for (size_t fait = 0; fait < texte.size();)
        {
            const auto n = ::write (fd, texte.data() + fait, texte.size() - fait);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return -1;
            fait += (size_t) n;
        }
        return 0;
    }

    /** The progress line, kept on one line of a terminal; elsewhere one line each time. */
    class Avancement
    {
    public:
        explicit Avancement (bool montre) : actif (montre), terminal (::isatty (STDERR_FILENO) != 0) {}

        void montrer (double fraction, int finis, int total)
        {
            const int pourcent = (int) (fraction * 100.0);
            if (! actif || pourcent == dernier)
                return;
            dernier = pourcent;
            std::fprintf (stderr, "\r%3d %% (%d/%d fichiers)", pourcent, finis, total);
            std::fflush (stderr);
            enCours = true;
        }

        /** Before a message: the line is cleared (a terminal) or ended. */
        void liberer()
        {
            if (enCours)
                std::fprintf (stderr, terminal ? "\r\033[K" : "\n");
            enCours = false;
            dernier = -1;
        }

    private:
        bool actif, terminal, enCours = false;
        int dernier = -1;
    };

    /** What a run said, on the streams it said it on; a failure names its file. */
    void rapporter (const Travail& t, Avancement& avancement)
    {
        avancement.liberer();
        std::fflush (stdout);
        ecrireTout (STDOUT_FILENO, t.dit[0]);
        const bool reussi = WIFEXITED (t.statut) && WEXITSTATUS (t.statut) == 0;
        if (reussi)
        {
            ecrireTout (STDERR_FILENO, t.dit[1]);
            return;
        }

        // Its lines, each said as being about this file.
        const auto prefixe = std::string ("velourin : ");
        std::string lignes;
        for (const auto& ligne : juce::StringArray::fromLines (utf8 (t.dit[1]).trimEnd()))
        {
            auto texte = ligne.toStdString();
            if (texte.rfind (prefixe, 0) == 0)
                texte = texte.substr (prefixe.size());
            lignes += prefixe + (utf8 ("échec de ") + t.entree).toStdString() + " : " + texte + "\n";
        }
        if (lignes.empty())
            lignes = prefixe + (utf8 ("échec de ") + t.entree).toStdString()
                     + (WIFSIGNALED (t.statut) ? " : " + (utf8 ("arrêté par le signal ") + juce::String (WTERMSIG (t.statut))).toStdString()
                                               : std::string (" (code ") + std::to_string (WEXITSTATUS (t.statut)) + ")")
                     + "\n";
        ecrireTout (STDERR_FILENO, lignes);
    }

    /** Starts the run of one file: its streams into pipes, read by the batch. */
    bool demarrer (Travail& t, const Options& modele, const std::function<int (const Options&)>& traiterUn)
    {
        int tubes[3][2];
        for (auto& tube : tubes)
            if (::pipe2 (tube, O_CLOEXEC) != 0)
                return false;

        std::fflush (stdout);
        std::fflush (stderr);
        t.pid = ::fork();
        if (t.pid < 0)
            return false;
        if (t.pid == 0)
        {
            for (const int numero : { SIGINT, SIGTERM, SIGHUP })
                std::signal (numero, SIG_DFL);
            ::dup2 (tubes[0][1], STDOUT_FILENO);
            ::dup2 (tubes[1][1], STDERR_FILENO);
            Options o = modele;
            o.entree = t.entree;
            o.sortie = t.sortie;
            o.dossierSortie = {};
            o.entrees = {};
            o.progression = false;
            o.donnees.removeString ("--output-dir");
            o.donnees.removeString ("--jobs");
            o.descripteurAvancement = tubes[2][1];
            const int code = traiterUn (o);
            std::fflush (nullptr);
            ::_exit (code);
        }

        for (int i = 0; i < 3; ++i)
        {
            ::close (tubes[i][1]);
            t.flux[i] = tubes[i][0];
        }
        return true;
    }

    /** Reads what the runs say, waits at most 100 ms; false when nothing is left open. */
    bool ecouter (std::vector<Travail>& travaux)
    {
        std::vector<pollfd> attentes;
        std::vector<std::pair<Travail*, int>> origines;
        for (auto& t : travaux)
            for (int i = 0; i < 3; ++i)
                if (t.flux[i] >= 0)
                {
                    attentes.push_back ({ t.flux[i], POLLIN, 0 });
                    origines.emplace_back (&t, i);
                }
        if (attentes.empty())
            return false;
        if (::poll (attentes.data(), attentes.size(), 100) <= 0)
            return true;

        char tampon[4096];
        for (size_t k = 0; k < attentes.size(); ++k)
        {
            if (attentes[k].revents == 0)
                continue;
            auto& [t, i] = origines[k];
            const auto n = ::read (attentes[k].fd, tampon, sizeof (tampon));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                ::close (t->flux[i]);
                t->flux[i] = -1;
                continue;
            }
            t->dit[i].append (tampon, (size_t) n);
            // Each whole line is the fraction done so far.
            for (auto fin = t->dit[2].find ('\n'); i == 2 && fin != std::string::npos; fin = t->dit[2].find ('\n'))
            {
                t->fait = std::atof (t->dit[2].substr (0, fin).c_str());
                t->dit[2].erase (0, fin + 1);
            }
        }
        return true;
    }

    /** The outputs' folder, made when missing. */
    bool preparerDossier (const juce::String& nom, juce::String& erreur)
    {
        const auto chemin = juce::File::getCurrentWorkingDirectory().getChildFile (nom).getFullPathName();
        struct stat s
        {};
        if (::stat (chemin.toRawUTF8(), &s) == 0)
        {
            if (! S_ISDIR (s.st_mode))
                erreur = utf8 ("le dossier de sortie n'est pas un dossier : ") + chemin;
            return erreur.isEmpty();
        }
        if (::mkdir (chemin.toRawUTF8(), 0777) != 0)
            erreur = utf8 ("dossier de sortie impossible à créer (") + raisonSysteme (errno) + ") : " + chemin;
        return erreur.isEmpty();
    }
}

int traiterLot (const Options& o, const std::function<int (const Options&)>& traiterUn)
{
    const auto ici = juce::File::getCurrentWorkingDirectory();
    const auto echouer = [] (const juce::String& message) {
        std::fprintf (stderr, "velourin : %s\n", message.toRawUTF8());
        return 1;
    };

    // Two inputs of the same name would write the same output: refused before any work.
    std::vector<Travail> travaux;
    std::map<juce::String, juce::String> prises;
    const auto dossier = ici.getChildFile (o.dossierSortie);
    for (const auto& entree : o.entrees)
    {
        Travail t;
        t.entree = entree;
        const auto sortie = dossier.getChildFile (ici.getChildFile (entree).getFileName());
        t.sortie = sortie.getFullPathName();
        const auto deja = prises.find (t.sortie);
        if (deja != prises.end())
            return echouer (utf8 ("deux entrées donneraient la même sortie (") + deja->second + " et " + entree + ") : " + t.sortie);
        prises[t.sortie] = entree;
        t.poids = (double) std::max<juce::int64> (1, ici.getChildFile (entree).getSize());
        travaux.push_back (t);
    }

    juce::String erreur;
    if (! preparerDossier (o.dossierSortie, erreur))
        return echouer (erreur);

    struct sigaction a
    {};
    a.sa_handler = surSignalLot;
    sigemptyset (&a.sa_mask);
    for (const int numero : { SIGINT, SIGTERM, SIGHUP })
        ::sigaction (numero, &a, nullptr);
    std::signal (SIGPIPE, SIG_IGN);

    const long processeurs = ::sysconf (_SC_NPROCESSORS_ONLN);
    const int aLaFois = std::max (1, o.nbTaches > 0 ? o.nbTaches : (int) std::max (1L, processeurs));
    Avancement avancement (o.progression || ::isatty (STDERR_FILENO) != 0);
    double total = 0.0;
    for (const auto& t : travaux)
        total += t.poids;

    size_t prochain = 0;
    int enCours = 0, finis = 0, echecs = 0;
    bool relaye = false;
    while (finis < (int) travaux.size())
    {
        while (signalLot == 0 && enCours < aLaFois && prochain < travaux.size())
        {
            if (! demarrer (travaux[prochain], o, traiterUn))
                return echouer (utf8 ("lancement impossible (") + raisonSysteme (errno) + ") : " + travaux[prochain].entree);
            ++prochain;
            ++enCours;
        }
        if (signalLot != 0 && ! relaye)
        {
            // Each run stops between two blocks and removes what it started.
            relaye = true;
            for (auto& t : travaux)
                if (t.pid > 0 && ! t.fini)
                    ::kill (t.pid, signalLot);
        }

        ecouter (travaux);
        for (auto& t : travaux)
        {
            if (t.pid <= 0 || t.fini || t.flux[0] >= 0 || t.flux[1] >= 0 || t.flux[2] >= 0)
                continue;
            if (::waitpid (t.pid, &t.statut, 0) != t.pid)
                continue;
            t.fini = true;
            t.fait = 1.0;
            --enCours;
            ++finis;
            if (! (WIFEXITED (t.statut) && WEXITSTATUS (t.statut) == 0))
                ++echecs;
            if (signalLot == 0)
                rapporter (t, avancement);
        }
        if (signalLot != 0 && enCours == 0)
        {
            avancement.liberer();
            echouer (utf8 ("interrompu : les fichiers déjà écrits restent, les autres ne sont pas écrits"));
            return 128 + (int) signalLot;
        }

        double fait = 0.0;
        for (const auto& t : travaux)
            fait += t.poids * t.fait;
        avancement.montrer (fait / total, finis, (int) travaux.size());
    }
    avancement.liberer();

    if (echecs > 0)
        return echouer (juce::String (echecs) + " fichier" + (echecs > 1 ? "s" : "") + " sur " + juce::String ((int) travaux.size())
                        + utf8 (" en échec, les autres sont écrits"));
    return 0;
}

}  // namespace velourin
