#include "cli/Options.h"
#include "cli/EcritureAudio.h"
#include "engine/TableParametres.h"
#include "look/NombreDecimal.h"
#include "look/Texte.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <map>
#include <string>

namespace velourin
{

namespace
{
    constexpr int blocMaximal = 1 << 20;
    constexpr int tachesMax = 1024;

    /** A number as the help shows it: whole, or with one decimal. */
    std::string nombre (double v)
    {
        return debruiteur::avecMoins (v, std::abs (v - std::round (v)) < 1e-9 ? 0 : 1).toStdString();
    }

    /** A number as a user types it: decimal only (no "0x10"), point or comma
        decimal, '-' or U+2212 minus. */
    std::optional<double> lireNombre (const std::string& texte)
    {
        const auto t = utf8 (texte.c_str())
                           .replace (utf8 (SIGNE_MOINS), "-")
                           .replaceCharacter (',', '.');
        double v = 0.0;
        if (! nombreDecimal (t, v))
            return std::nullopt;
        return v;
    }

    std::string guillemets (const std::string& s) { return "« " + s + " »"; }

    /** The accepted words of a choice option, and the plain value each stands for. */
    std::map<std::string, float> motsDe (const DescriptionParametre& d)
    {
        if (d.genre == GenreParametre::choix)
        {
            // A word's index in the table is its plain value, and aideDe and enOptions index the
            // same table by value. Reordering the words therefore changes what they mean. The
            // table is used for every parameter of this kind, so a second choice parameter with
            // other words would need its own table in all these places.
            std::map<std::string, float> mots;
            for (size_t i = 0; i < CHOIX_RONFLEMENT_OPTION.size(); ++i)
                mots[CHOIX_RONFLEMENT_OPTION[i]] = (float) i;
            return mots;
        }
        return { { "on", 1.0f }, { "off", 0.0f } };
    }

    /** The plain value an option's text stands for, or nothing. */
    std::optional<float> valeurDe (const DescriptionParametre& d, const std::string& texte)
    {
        // Words are matched exactly, case included: "on" is accepted, "ON" is not.
        if (d.genre == GenreParametre::choix || d.genre == GenreParametre::interrupteur)
        {
            const auto mots = motsDe (d);
            const auto trouve = mots.find (texte);
            return trouve != mots.end() ? std::optional<float> (trouve->second) : std::nullopt;
        }

        const auto v = lireNombre (texte);
        // Both bounds are accepted. The comparison is done on the double, before the narrowing to
        // float, so rounding cannot bring an outside value into range.
        if (! v || *v < d.minimum || *v > d.maximum)
            return std::nullopt;
        // Tests the value and not its spelling: "2,0" passes for an integer parameter, "2,5" is
        // refused.
        if (d.genre == GenreParametre::entier && *v != std::floor (*v))
            return std::nullopt;
        return (float) *v;
    }

    std::string attendu (const DescriptionParametre& d)
    {
        if (d.genre == GenreParametre::choix)
            return "attendu off, 50 ou 60";
        if (d.genre == GenreParametre::interrupteur)
            return "attendu on ou off";
        return std::string (d.genre == GenreParametre::entier ? "attendu un entier de " : "attendu de ")
               + nombre (d.minimum) + " à " + nombre (d.maximum);
    }

    /** The help line's end: range, unit and default. */
    std::string aideDe (const DescriptionParametre& d)
    {
        std::string texte = d.aide;
        std::string defaut;
        if (d.genre == GenreParametre::choix)
            defaut = CHOIX_RONFLEMENT_OPTION[(size_t) d.defaut];
        else if (d.genre == GenreParametre::interrupteur)
            defaut = d.defaut > 0.5f ? "on" : "off";
        else
        {
            texte += ", " + nombre (d.minimum) + " à " + nombre (d.maximum) + (*d.unite ? std::string (" ") + d.unite : "");
            defaut = nombre (d.defaut);
        }
        return texte + " (défaut " + defaut + ")";
    }

    // Splits at the first colon and reads each side with lireNombre, so "0,5:2" gives 0.5 and 2. A
    // negative start is refused, and so is an end equal to the start, such as "2:2"; the range
    // therefore has a length above zero.
    std::optional<std::pair<double, double>> lirePlage (const std::string& texte)
    {
        const auto deuxPoints = texte.find (':');
        if (deuxPoints == std::string::npos)
            return std::nullopt;
        const auto debut = lireNombre (texte.substr (0, deuxPoints));
        const auto fin = lireNombre (texte.substr (deuxPoints + 1));
        if (! debut || ! fin || *debut < 0.0 || *fin <= *debut)
            return std::nullopt;
        return std::make_pair (*debut, *fin);
    }

    /** A validator whose refusal reads as the rest of "valeur invalide pour --x : ...". */
    CLI::Validator verifiant (std::function<bool (const std::string&)> accepte, std::string attente)
    {
        return CLI::Validator ([accepte, attente] (std::string& v) -> std::string { return accepte (v) ? std::string() : guillemets (v) + " (" + attente + ")"; },
                               "");
    }

    /** The help laid out for French text: " :" after a heading, no usage
        line (the description gives the forms), and columns counted in
        characters rather than bytes, so accented value names line up. */
    class FormatFrancais : public CLI::Formatter
    {
    public:
        std::string make_usage (const CLI::App*, std::string) const override { return {}; }

        std::string make_group (std::string groupe, bool positionnel, std::vector<const CLI::Option*> options) const override
        {
            std::string texte = "\n" + groupe + " :\n";
            for (const auto* option : options)
                texte += make_option (option, positionnel);
            return texte;
        }

        std::string make_option (const CLI::Option* option, bool positionnel) const override
        {
            const auto nom = "  " + (positionnel ? option->get_type_name() : make_option_name (option, false) + make_option_opts (option));
            const auto largeur = (size_t) utf8 (nom.c_str()).length();
            const auto colonne = get_column_width();
            auto texte = nom + (largeur < colonne ? std::string (colonne - largeur, ' ') : "\n" + std::string (colonne, ' '));
            return texte + make_option_desc (option) + "\n";
        }
    };

    /** Everything the parser knows, built the same way for parsing and for the help. */
    struct Analyseur
    {
        CLI::App app { "velourin – nettoie une voix : baisse le bruit de fond et retire le ronflement secteur.\n\n"
                       "  velourin [options] ENTRÉE.wav SORTIE.wav\n"
                       "  velourin [options] ENTRÉE... -o DOSSIER [-j N]\n"
                       "  velourin --realtime [--auto] [options] ENTRÉE.wav SORTIE.wav\n"
                       "  velourin --info ENTRÉE.wav\n"
                       "  velourin --analyse [--json] ENTRÉE.wav\n\n"
                       "Lit le WAV (et RF64), le W64, l'AIFF, le CAF, le FLAC, l'Ogg Vorbis, l'Opus et le MP3 ; "
                       "écrit le format que demande le nom de la sortie (.wav, .flac, .aiff, .ogg, .opus, .mp3 ; "
                       "un autre nom, ou « - », donne un WAV).",
                       "velourin" };
        std::vector<std::pair<CLI::Option*, const DescriptionParametre*>> reglages;
        std::vector<std::string> positionnels;
        std::string bloc, bits, apprendre, suivi, dossier, taches;
        bool causal = false;
        Options o;

        Analyseur()
        {
            app.set_help_flag ("-h,--help", "cette aide");
            app.set_version_flag ("--version", texteVersion().toStdString(), "affiche le nom et la version")->group ("Aide");
            app.allow_extras();
            app.option_defaults()->multi_option_policy (CLI::MultiOptionPolicy::TakeLast);
            auto formats = std::make_shared<FormatFrancais>();
            formats->label ("Positionals", "Fichiers");
            formats->column_width (28);
            app.formatter (formats);
            app.get_help_ptr()->group ("Aide");

            for (const auto& d : TABLE_PARAMETRES)
            {
                if (d.option == nullptr)
                    continue;
                auto* option = app.add_option (std::string (d.option))
                                   ->description (aideDe (d))
                                   ->type_name (d.valeurOption)
                                   ->group ("Réglages (un par paramètre du plug-in)")
                                   ->multi_option_policy (CLI::MultiOptionPolicy::TakeAll)
                                   ->check (verifiant ([&d] (const std::string& v) { return valeurDe (d, v).has_value(); },
                                                       attendu (d)));
                reglages.emplace_back (option, &d);
            }

            const std::string automatique = "Réglage automatique";
            app.add_flag ("--auto", o.autoReglage,
                          "écoute les six premières secondes non silencieuses, propose des réglages "
                          "et les applique (les options explicites gagnent)")
                ->group (automatique);
            app.add_flag ("--analyse,--analyze", o.analyseSeule,
                          "affiche l'analyse et les réglages proposés, sans écrire d'audio")
                ->group (automatique);
            app.add_flag ("--json", o.json, "avec --analyse : un seul objet JSON")->group (automatique);
            app.add_flag ("--strict-auto", o.autoStricte, "une erreur de l'Auto fait échouer la commande")->group (automatique);

            const std::string traitement = "Traitement";
            app.add_option ("--learn", apprendre, "apprend le bruit entre ces deux instants (secondes)")
                ->type_name ("DÉBUT:FIN")
                ->group (traitement)
                ->check (verifiant ([] (const std::string& v) { return lirePlage (v).has_value(); },
                                    "attendu DÉBUT:FIN en secondes, DÉBUT < FIN"));
            app.add_option ("--state", etatACharger, "charge un état enregistré avant le traitement")
                ->type_name ("FICHIER")
                ->group (traitement);
            app.add_option ("--save-state", etatAEnregistrer, "enregistre l'état après le traitement")
                ->type_name ("FICHIER")
                ->group (traitement);
            app.add_flag ("--bypass", o.contourner, "passe par le chemin contourné du plug-in")->group (traitement);
            // clang-format off
            app.add_option ("--block", bloc, "taille des blocs (défaut 512)")->type_name ("N")->group (traitement)
                ->check (verifiant ([] (const std::string& v)
                                    {
                                        const auto n = lireNombre (v);
                                        return n && *n >= 1 && *n <= blocMaximal && *n == std::floor (*n);
                                    },
                                    "taille de bloc : attendu un entier de 1 à " + std::to_string (blocMaximal)));
            // clang-format on
            app.add_flag ("--keep-latency", o.garderLatence, "garde le retard du plug-in au lieu de le compenser")->group (traitement);
            // clang-format off
            app.add_option ("--bits", bits, "bits d'une sortie WAV, FLAC ou AIFF (défaut 32, flottant ; 24 en FLAC)")->type_name ("16|24|32")->group (traitement)
                ->check (verifiant ([] (const std::string& v) { return v == "16" || v == "24" || v == "32"; },
                                    "attendu 16, 24 ou 32"));
            // clang-format on
            app.add_flag ("--cold-start", o.demarrageFroid,
                          "démarre à froid : sans préchauffage sur le début du fichier, comme "
                          "la première lecture dans un hôte")
                ->group (traitement);
            app.add_flag ("--causal", causal,
                          "nettoie chaque instant d'après le passé seul, comme le plug-in en direct, au lieu "
                          "du recul qu'un fichier permet (par défaut, chaque instant est nettoyé avec ce qui le "
                          "suit : un cinquième de seconde, deux secondes et demie avec --tracking steady ; le bruit revu "
                          "des deux côtés dans le temps, l'arrivée de la voix vue d'avance : plus de bruit retiré, "
                          "des débuts de mots mieux gardés)")
                ->group (traitement);
            app.add_flag ("--hindsight", o.recul, "le recul sur ce qui suit, le défaut pour un fichier (voir --causal)")
                ->group (traitement);
            app.add_option ("--tracking", suivi,
                            "suivi du bruit : fast (défaut) suit en moins d'une seconde un bruit dont le niveau change "
                            "(circulation, ventilateur qui change de vitesse, climatisation qui se déclenche), ne laisse "
                            "pas passer ses brèves bouffées entre les phrases et fait au moins aussi bien sur un bruit "
                            "régulier ; steady, le suivi du plug-in, suit le plancher du bruit sur quelques secondes")
                ->type_name ("fast|steady")
                ->group (traitement)
                ->check (verifiant ([] (const std::string& v) { return v == "steady" || v == "fast"; },
                                    "attendu steady ou fast"));
            app.add_option ("--image", image,
                            "dessine dans ce PNG les spectres avant et après au fil du temps, et ce qui est retiré")
                ->type_name ("FICHIER")
                ->group (traitement);
            app.add_flag ("--progress", o.progression, "affiche l'avancement")->group (traitement);
            app.add_flag ("--realtime", o.tempsReel,
                          "joue le fichier au rythme de l'audio, comme un hôte en direct (minuteries, calculs "
                          "et lien actifs) ; avec --auto, clique sur le bouton Auto au début : les réglages "
                          "arrivent en cours de lecture et le message de l'Auto est affiché à la fin")
                ->group (traitement);
            app.add_flag ("--info", o.info, "affiche fréquence, canaux, latence et découpage (N, H, M, K)")->group (traitement);

            const std::string lot = "Plusieurs fichiers";
            app.add_option ("-o,--output-dir", dossier,
                            "nettoie chaque ENTRÉE dans ce dossier, sous son propre nom (le dossier est créé s'il manque)")
                ->type_name ("DOSSIER")
                ->group (lot);
            // clang-format off
            app.add_option ("-j,--jobs", taches, "avec --output-dir : nombre de fichiers traités à la fois (défaut : un par processeur)")
                ->type_name ("N")->group (lot)
                ->check (verifiant ([] (const std::string& v)
                                    {
                                        const auto n = lireNombre (v);
                                        return n && *n >= 1 && *n <= tachesMax && *n == std::floor (*n);
                                    },
                                    "attendu un entier de 1 à " + std::to_string (tachesMax)));
            // clang-format on

            app.add_option ("fichiers", positionnels,
                            utf8 ("l'enregistrement à nettoyer, puis le fichier à écrire "
                                  "(avec --info ou --analyse, l'entrée seule ; avec --output-dir, les entrées seules) ; "
                                  "« - » lit l'entrée standard ou écrit sur la sortie standard")
                                .toStdString())
                ->type_name ("ENTRÉE.wav SORTIE.wav");
        }

        std::string etatACharger, etatAEnregistrer, image;
    };

    /** "--reduction: ..." → the option's name. */
    std::string nomDans (const std::string& message)
    {
        const auto fin = message.find (':');
        return fin == std::string::npos ? message : message.substr (0, fin);
    }

    /** The first option's name in a message of the parser ("-x", "--xyz"), or nothing. */
    std::string optionDans (const std::string& message)
    {
        for (size_t debut = 0; debut < message.size();)
        {
            // Cuts the message into words at these separators; the limit to the message's size
            // handles the last word, after which debut passes the end and the loop stops. In
            // "--auto=oui" the first word is "--auto". A lone "-" (standard input or output) and
            // "--" are not taken for options.
            const auto fin = std::min (message.find_first_of (" ,:=[]", debut), message.size());
            const auto mot = message.substr (debut, fin - debut);
            if (mot.size() > 1 && mot[0] == '-' && mot != "--")
                return mot;
            debut = fin + 1;
        }
        return {};
    }

    /** The parser's refusal in French: its own texts are English, none of
        them reaches the user. */
    juce::String refus (const CLI::ParseError& e, const CLI::App& app)
    {
        const std::string message = e.what();
        if (dynamic_cast<const CLI::ValidationError*> (&e) != nullptr)
        {
            const auto nom = nomDans (message);
            const auto detail = message.size() > nom.size() + 2 ? message.substr (nom.size() + 2) : std::string();
            return utf8 ("valeur invalide pour " + nom + " : " + detail);
        }

        const auto nom = optionDans (message);
        const auto* option = nom.empty() ? nullptr : app.get_option_no_throw (nom);
        const bool drapeau = option != nullptr && option->get_items_expected_max() == 0;
        if (drapeau)
        {
            // "--auto=oui": a switch takes no value.
            const auto egal = message.find (" = ");
            const auto valeur = egal == std::string::npos ? std::string() : " (" + guillemets (message.substr (egal + 3)) + ")";
            return utf8 (nom + " ne prend pas de valeur" + valeur);
        }
        if (dynamic_cast<const CLI::ArgumentMismatch*> (&e) != nullptr && ! nom.empty())
            return utf8 ("l'option " + nom + " attend une valeur");
        if (dynamic_cast<const CLI::ConversionError*> (&e) != nullptr && ! nom.empty())
            return utf8 ("valeur invalide pour " + nom);
        return utf8 (std::string ("arguments refusés") + (nom.empty() ? std::string() : " (" + nom + ")"));
    }
}

namespace
{
    /** The parsed options into the record: the settings in the order given,
        each value of a repeated option in turn, and the others. */
    void recueillir (Analyseur& a)
    {
        auto& o = a.o;

        std::map<const CLI::Option*, size_t> vus;
        for (const auto* option : a.app.parse_order())
            for (const auto& [opt, d] : a.reglages)
                if (opt == option)
                {
                    const auto& resultats = opt->results();
                    const auto i = vus[opt]++;
                    if (i < resultats.size())
                        o.parametres.emplace_back (d->id, *valeurDe (*d, resultats[i]));
                }

        for (const auto* option : a.app.parse_order())
            if (option->nonpositional())
                o.donnees.addIfNotAlreadyThere (utf8 (option->get_name (false, false)));

        if (! a.bloc.empty())
            o.tailleBloc = (int) *lireNombre (a.bloc);
        if (! a.bits.empty())
            o.bitsSortie = std::stoi (a.bits);
        if (! a.apprendre.empty())
            o.apprendre = lirePlage (a.apprendre);
        if (a.causal)
            o.recul = false;
        if (a.suivi == "steady")
            o.methodeSuivi = debruiteur::MethodeSuivi::minimums;
        o.dossierSortie = utf8 (a.dossier);
        if (! a.taches.empty())
            o.nbTaches = (int) *lireNombre (a.taches);
        o.etatACharger = utf8 (a.etatACharger);
        o.etatAEnregistrer = utf8 (a.etatAEnregistrer);
        o.image = utf8 (a.image);
    }

    /** The files named, as many as the command takes, and the options that
        do not go together; false with the reason otherwise. */
    bool placerFichiers (Options& o, const std::vector<std::string>& noms, juce::String& erreur)
    {
        juce::StringArray positionnels;
        for (const auto& p : noms)
            positionnels.add (utf8 (p));

        if (o.donnees.contains ("--causal") && o.donnees.contains ("--hindsight"))
        {
            erreur = utf8 ("--causal et --hindsight s'excluent : l'un nettoie d'après le passé seul, l'autre avec ce qui suit");
            return false;
        }

        if (o.json && ! o.analyseSeule)
        {
            erreur = "--json ne sert qu'avec --analyse";
            return false;
        }

        if (o.tempsReel && (o.info || o.analyseSeule))
        {
            erreur = juce::String (o.info ? "--info" : "--analyse") + " ne sert pas avec --realtime";
            return false;
        }

        if (o.info || o.analyseSeule)
        {
            if (positionnels.size() != 1)
            {
                erreur = juce::String (o.info ? "--info" : "--analyse") + utf8 (" attend un seul fichier d'entrée");
                return false;
            }
            o.entree = positionnels[0];
            return true;
        }

        if (o.dossierSortie.isNotEmpty())
        {
            if (o.etatAEnregistrer.isNotEmpty() || o.image.isNotEmpty())
            {
                erreur = juce::String (o.image.isNotEmpty() ? "--image" : "--save-state")
                         + utf8 (" ne sert pas avec --output-dir (un seul fichier à la fois)");
                return false;
            }
            if (positionnels.isEmpty())
            {
                erreur = utf8 ("il faut au moins un fichier d'entrée avec --output-dir (voir --help)");
                return false;
            }
            if (positionnels.contains ("-"))
            {
                erreur = utf8 ("« - » (l'entrée standard) ne sert pas avec --output-dir");
                return false;
            }
            o.entrees = positionnels;
            return true;
        }

        if (positionnels.size() != 2)
        {
            erreur = positionnels.size() < 2 ? utf8 ("il faut un fichier d'entrée et un fichier de sortie (voir --help)")
                                             : "trop d'arguments : " + positionnels.joinIntoString (" ");
            return false;
        }

        o.entree = positionnels[0];
        o.sortie = positionnels[1];
        return true;
    }
}

std::optional<Options> lireOptions (const juce::StringArray& arguments, juce::String& erreur)
{
    Analyseur a;

    std::vector<std::string> args;
    for (int i = arguments.size(); --i >= 0;)
        args.push_back (arguments[i].toStdString());  // CLI11 takes them last first

    try
    {
        a.app.parse (args);
    }
    catch (const CLI::CallForHelp&)
    {
        a.o.aide = true;
        return a.o;
    }
    catch (const CLI::CallForVersion&)
    {
        a.o.version = true;
        return a.o;
    }
    catch (const CLI::ParseError& e)
    {
        erreur = refus (e, a.app);
        return std::nullopt;
    }

    // "--" ends the options: what follows is a file, whatever it looks like.
    for (const auto& reste : a.app.remaining())
    {
        if (reste == "--")
            continue;
        erreur = utf8 ("option inconnue : " + reste + " (voir --help)");
        return std::nullopt;
    }

    recueillir (a);
    if (! placerFichiers (a.o, a.positionnels, erreur))
        return std::nullopt;
    return a.o;
}

juce::StringArray avertissementsOptions (const Options& o)
{
    juce::StringArray avertissements;

    // One rule for every mode: each option the mode leaves unused is named.
    // --info reads only the file's header; --analyse listens to the file as
    // the Auto does (block size, tracker and loaded state shape what it
    // hears) and writes no audio; the two runs that write audio use the rest.
    enum Mode : unsigned
    {
        info = 1,
        analyse = 2,
        fichier = 4,
        direct = 8
    };
    const Mode mode = o.info ? info : o.analyseSeule ? analyse
                                  : o.tempsReel      ? direct
                                                     : fichier;
    const char* nomMode = mode == info ? "--info" : mode == analyse ? "--analyse"
                                                                    : "--realtime";
    const auto sertDans = [&o] (const juce::String& nom) -> unsigned {
        if (nom == "--info")
            return info;
        if (nom == "--analyse" || nom == "--json")
            return analyse;
        if (nom == "--strict-auto")
            return analyse | (o.autoReglage ? fichier | direct : 0u);
        if (nom == "--block" || nom == "--tracking" || nom == "--state" || nom == "--progress")
            return analyse | fichier | direct;
        if (nom == "--cold-start" || nom == "--hindsight" || nom == "--causal")
            return fichier;
        if (nom == "--realtime")
            return direct;
        if (nom == "--jobs")
            return o.dossierSortie.isNotEmpty() ? fichier | direct : 0u;
        return fichier | direct;
    };
    for (const auto& nom : o.donnees)
    {
        if ((sertDans (nom) & mode) != 0)
            continue;
        if (nom == "--strict-auto" && (mode == fichier || mode == direct))
            avertissements.add ("--strict-auto ne sert qu'avec --auto ou --analyse");
        else if (nom == "--jobs")
            avertissements.add (utf8 ("--jobs ne sert qu'avec --output-dir"));
        else if (nom == "--cold-start" && mode == direct)
            avertissements.add (utf8 ("--cold-start ne sert pas avec --realtime : le direct démarre toujours à froid"));
        else if (nom == "--hindsight" && mode == direct)
            avertissements.add (utf8 ("--hindsight ne sert pas avec --realtime : le direct ne connaît que le passé"));
        else if (nom == "--causal" && mode == direct)
            avertissements.add (utf8 ("--causal ne sert pas avec --realtime : le direct ne connaît que le passé"));
        else
            avertissements.add (nom + " ne sert pas avec " + nomMode);
    }
    if (mode == info || mode == analyse)
        return avertissements;

    // A name the writer does not know gets a WAV.
    if (o.sortie.isNotEmpty() && o.sortie != "-" && ! o.sortie.startsWith ("/dev/") && ! o.sortie.startsWith ("/proc/"))
    {
        const auto nom = o.sortie.fromLastOccurrenceOf ("/", false, false);
        const auto extension = nom.trimCharactersAtStart (".").fromLastOccurrenceOf (".", true, false);
        if (extension.length() > 1 && extension.startsWithChar ('.') && ! extension.equalsIgnoreCase (".wav")
            && ! extension.equalsIgnoreCase (".wave") && EcritureAudio::genreDe (nom) == EcritureAudio::Genre::wav)
            avertissements.add (nom + utf8 (" : c'est un fichier WAV qui est écrit (.wav, .flac, .aiff, .ogg, .opus ou .mp3 choisissent le format)"));
    }
    const auto genre = EcritureAudio::genreDe (o.sortie);
    if (o.donnees.contains ("--bits") && ! EcritureAudio::sansPerte (genre))
        avertissements.add (utf8 ("--bits ne sert pas avec une sortie ") + EcritureAudio::nomDe (genre) + utf8 (" (compressée avec perte)"));

    // Without its tracker the engine only knows a learned or loaded profile.
    for (auto i = o.parametres.rbegin(); i != o.parametres.rend(); ++i)
        if (i->first == IDS[iAdaptatif])
        {
            if (i->second < 0.5f && ! o.apprendre && o.etatACharger.isEmpty())
                avertissements.add (utf8 ("--adaptive off sans profil appris (--learn ou --state) : le bruit de fond n'est pas baissé"));
            break;
        }

    return avertissements;
}

juce::String enOptions (const std::vector<std::pair<juce::String, double>>& reglages)
{
    juce::StringArray mots;
    for (const auto& [id, valeur] : reglages)
    {
        const auto* d = descriptionDe (id.toRawUTF8());
        if (d == nullptr || d->option == nullptr)
            continue;
        std::string texte;
        if (d->genre == GenreParametre::choix)
            texte = CHOIX_RONFLEMENT_OPTION[(size_t) juce::jlimit (0, (int) CHOIX_RONFLEMENT_OPTION.size() - 1, (int) std::lround (valeur))];
        else if (d->genre == GenreParametre::interrupteur)
            texte = valeur > 0.5 ? "on" : "off";
        else
            texte = nombre (valeur);
        mots.add (utf8 (std::string (d->option) + " " + texte));
    }
    return mots.joinIntoString (" ");
}

juce::String texteAide()
{
    Analyseur a;
    return utf8 (a.app.help()).replace ("\n\n\n", "\n\n");
}

juce::String texteVersion()
{
    return juce::String ("velourin ") + VELOURIN_VERSION;
}

namespace
{
    /** Text as roff reads it: backslashes doubled, hyphens as minus signs
        (options are typed with them), no control character at a line's start. */
    juce::String roff (const juce::String& texte)
    {
        // Backslashes must be replaced first. "a-b" becomes "a\-b"; in the reverse order the
        // backslash just added would itself be escaped, giving "a\e-b".
        auto t = texte.replace ("\\", "\\e").replace ("-", "\\-");
        // A leading dot or apostrophe would make roff read the line as a request; "\&" prints
        // nothing and prevents that. Just the start of the whole text is tested, so pass a single
        // line.
        return t.startsWithChar ('.') || t.startsWithChar ('\'') ? "\\&" + t : t;
    }

    /** A section title: capitals, accented ones included (the framework's
        conversion follows the C locale and leaves them small). */
    juce::String titre (const juce::String& texte)
    {
        auto t = texte.toUpperCase();
        for (const auto* paire : { "éÉ", "èÈ", "êÊ", "àÀ", "çÇ", "ôÔ" })
        {
            const auto deux = utf8 (paire);
            t = t.replace (deux.substring (0, 1), deux.substring (1));
        }
        return t;
    }

    /** The options the parser knows, in their order, without the files. */
    std::vector<const CLI::Option*> optionsDe (const Analyseur& a)
    {
        // The pointers belong to the Analyseur, which must outlive the returned list.
        std::vector<const CLI::Option*> options;
        for (const auto* option : a.app.get_options())
            if (option->nonpositional())
                options.push_back (option);
        return options;
    }

    /** The option's names as typed: "-h, --help". */
    std::string nomsDe (const CLI::Option* option)
    {
        std::string noms;
        for (const auto& court : option->get_snames())
            noms += (noms.empty() ? "-" : ", -") + court;
        for (const auto& longue : option->get_lnames())
            noms += (noms.empty() ? "--" : ", --") + longue;
        return noms;
    }
}

juce::String pageManuel()
{
    Analyseur a;
    juce::String page;
    page << ".TH VELOURIN 1 \"\" \"" << roff (texteVersion()) << "\" \"Commandes\"\n"
         << ".SH NOM\n"
         << utf8 ("velourin \\- nettoie une voix : baisse le bruit de fond et retire le ronflement secteur\n")
         << ".SH SYNOPSIS\n"
         << utf8 (".B velourin\n[\\fIoptions\\fR] \\fIENTRÉE.wav\\fR \\fISORTIE.wav\\fR\n.br\n")
         << utf8 (".B velourin\n[\\fIoptions\\fR] \\fIENTRÉE\\fR... \\fB\\-o\\fR \\fIDOSSIER\\fR [\\fB\\-j\\fR \\fIN\\fR]\n.br\n")
         << utf8 (".B velourin \\-\\-realtime\n[\\fB\\-\\-auto\\fR] [\\fIoptions\\fR] \\fIENTRÉE.wav\\fR \\fISORTIE.wav\\fR\n.br\n")
         << utf8 (".B velourin \\-\\-info\n\\fIENTRÉE.wav\\fR\n.br\n")
         << utf8 (".B velourin \\-\\-analyse\n[\\fB\\-\\-json\\fR] \\fIENTRÉE.wav\\fR\n")
         << ".SH DESCRIPTION\n"
         << utf8 ("\\fBvelourin\\fR fait passer un enregistrement par le processeur du plug-in Velourin, "
                  "comme un hôte le ferait hors ligne : il règle les paramètres, traite le fichier "
                  "par blocs et compense le retard du plug-in, si bien que la sortie est alignée sur l'entrée. "
                  "Il lit le mono et la stéréo en WAV (PCM entier de 8 à 32 bits, flottant 32 ou 64 bits, RIFF ou RF64), "
                  "W64, AIFF, CAF, FLAC, Ogg Vorbis, Opus et MP3, et écrit un fichier de même fréquence, de mêmes canaux "
                  "et de même longueur, au format que demande le nom de la sortie : \\fB.wav\\fR, \\fB.flac\\fR "
                  "(16 ou 24 bits), \\fB.aiff\\fR, \\fB.ogg\\fR, \\fB.opus\\fR ou \\fB.mp3\\fR (un autre nom, ou \\fB\\-\\fR, "
                  "donne un WAV). Le MP4/M4A (AAC) et la vidéo ne sont pas lus : "
                  "\\fBffmpeg \\-i\\fR \\fIENTRÉE\\fR \\fB\\-f wav \\- | velourin \\-\\fR \\fISORTIE\\fR les nettoie en passant.\n"
                  ".PP\nChaque réglage est un paramètre du plug-in, avec la même plage et la même "
                  "valeur par défaut ; un nombre s'écrit avec un point ou une virgule.\n");

    std::string groupe;
    for (const auto* option : optionsDe (a))
    {
        if (option->get_group() != groupe)
        {
            groupe = option->get_group();
            page << ".SH " << titre (roff (utf8 (groupe))) << "\n";
        }
        page << ".TP\n\\fB" << roff (utf8 (nomsDe (option))) << "\\fR";
        if (! option->get_type_name().empty())
            page << " \\fI" << roff (utf8 (option->get_type_name())) << "\\fR";
        page << "\n"
             << roff (utf8 (option->get_description())) << ".\n";
    }

    page << ".SH FICHIERS\n"
         << utf8 ("\\fB\\-\\fR comme entrée lit l'enregistrement sur l'entrée standard "
                  "(il est d'abord copié dans un fichier temporaire privé de \\fB$TMPDIR\\fR, supprimé à la fin) ; "
                  "\\fB\\-\\fR comme sortie écrit sur la sortie standard. Un fichier de sortie ordinaire "
                  "est écrit à côté puis renommé à la fin.\n"
                  ".PP\nAvec \\fB\\-\\-output\\-dir\\fR, chaque entrée est nettoyée dans le dossier, sous son propre nom, "
                  "par un processus à elle, avec les mêmes réglages et les mêmes octets que seule ; \\fB\\-j\\fR en fait "
                  "tourner plusieurs à la fois. Un fichier en échec est nommé avec sa raison, les autres sont écrits, "
                  "et le code de retour est 1.\n")
         << utf8 (".SH CODE DE RETOUR\n0 en cas de succès ; 1 en cas d'échec ou d'arguments refusés, "
                  "avec une ligne qui dit pourquoi ; 128 plus le numéro du signal quand un signal interrompt le traitement "
                  "(aucune sortie n'est alors écrite).\n")
         << ".SH EXEMPLES\n"
         << utf8 ("Nettoyer un enregistrement avec les réglages que propose l'Auto :\n.PP\n.RS\n.B velourin \\-\\-auto voix.wav propre.wav\n.RE\n")
         << utf8 (".PP\nVoir ce qui a été retiré, dans une image à côté du fichier nettoyé :\n.PP\n.RS\n"
                  ".B velourin \\-\\-auto \\-\\-image retire.png voix.wav propre.wav\n.RE\n")
         << utf8 (".PP\nRetirer le ronflement à 50 Hz et baisser le bruit de 18 dB :\n.PP\n.RS\n"
                  ".B velourin \\-\\-hum 50 \\-\\-reduction 18 voix.wav propre.wav\n.RE\n")
         << utf8 (".PP\nNettoyer tous les épisodes d'un dossier, quatre à la fois :\n.PP\n.RS\n"
                  ".B velourin \\-\\-auto \\-j 4 \\-o propres episodes/*.mp3\n.RE\n")
         << ".SH VOIR AUSSI\n.BR velourin\\-lien (1)\n";
    return page;
}

juce::String completionBash()
{
    Analyseur a;
    juce::StringArray toutes, avecValeur, fichiers, dossiers;
    juce::String choix;
    for (const auto* option : optionsDe (a))
    {
        for (const auto& longue : option->get_lnames())
        {
            const auto nom = utf8 ("--" + longue);
            toutes.add (nom);
            const auto valeur = utf8 (option->get_type_name());
            if (valeur.isEmpty())
                continue;
            avecValeur.add (nom);
            if (valeur.contains ("|"))
                choix << "    " << nom << ") mots=\"" << valeur.replace ("|", " ") << "\" ;;\n";
            else if (valeur == "FICHIER")
                fichiers.add (nom);
            else if (valeur == "DOSSIER")
                dossiers.add (nom);
        }
    }

    // The recordings it reads, in either case.
    juce::StringArray formats { "wav", "wave", "rf64", "w64", "aif", "aiff", "aifc", "caf", "flac", "ogg", "oga", "opus", "mp3" };
    for (const auto& f : juce::StringArray (formats))
        formats.add (f.toUpperCase());
    const auto extensions = formats.joinIntoString ("|");

    juce::String s;
    s << "# bash completion for velourin (" << texteVersion() << ")\n"
      << "_velourin()\n{\n"
      << "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\" mots=\n"
      << "  case \"$prev\" in\n"
      << choix
      << "    " << fichiers.joinIntoString ("|") << ") COMPREPLY=( $(compgen -f -- \"$cur\") ); return ;;\n"
      << "    " << dossiers.joinIntoString ("|") << "|-o) COMPREPLY=( $(compgen -d -- \"$cur\") ); return ;;\n"
      << "    " << avecValeur.joinIntoString ("|") << "|-j) return ;;\n"
      << "  esac\n"
      << "  if [ -n \"$mots\" ]; then COMPREPLY=( $(compgen -W \"$mots\" -- \"$cur\") ); return; fi\n"
      << "  if [[ \"$cur\" == -* ]]; then\n"
      << "    COMPREPLY=( $(compgen -W \"" << toutes.joinIntoString (" ") << "\" -- \"$cur\") )\n"
      << "  else\n"
      << "    COMPREPLY=( $(compgen -f -X '!*.@(" << extensions << ")' -- \"$cur\") $(compgen -d -- \"$cur\") )\n"
      << "  fi\n"
      << "}\n"
      << "complete -o filenames -F _velourin velourin\n";
    return s;
}

}  // namespace velourin
