#include "cli/Options.h"

#include <cmath>

namespace velourin
{

namespace
{
    /** A number option: its parameter, its range and how the text maps to a value. */
    struct OptionNumerique
    {
        const char* nom;
        const char* parametre;
        double minimum, maximum;
    };

    constexpr OptionNumerique optionsNumeriques[] = {
        { "--reduction", "reduction", 0.0, 40.0 },
        { "--sensitivity", "sensibilite", 0.0, 10.0 },
        { "--smoothing", "lissage", 0.0, 100.0 },
        { "--harmonics", "harmoniques", 1.0, 12.0 },
        { "--mix", "mix", 0.0, 100.0 },
        { "--output", "sortie", -12.0, 12.0 },
    };

    std::optional<double> lireNombre (const juce::String& texte)
    {
        const auto t = texte.trim();
        if (t.isEmpty())
            return std::nullopt;

        const auto* debut = t.toRawUTF8();
        char* fin = nullptr;
        const double v = std::strtod (debut, &fin);
        if (fin == debut || *fin != '\0' || ! std::isfinite (v))
            return std::nullopt;
        return v;
    }

    std::optional<bool> lireInterrupteur (const juce::String& texte)
    {
        if (texte == "on") return true;
        if (texte == "off") return false;
        return std::nullopt;
    }
}

std::optional<Options> lireOptions (const juce::StringArray& arguments, juce::String& erreur)
{
    Options o;
    juce::StringArray positionnels;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& a = arguments[i];

        const auto valeur = [&] () -> std::optional<juce::String>
        {
            if (i + 1 >= arguments.size())
            {
                erreur = "l'option " + a + " attend une valeur";
                return std::nullopt;
            }
            return arguments[++i];
        };

        if (a == "--help" || a == "-h") { o.aide = true; continue; }
        if (a == "--info") { o.info = true; continue; }
        if (a == "--bypass") { o.contourner = true; continue; }
        if (a == "--keep-latency") { o.garderLatence = true; continue; }
        if (a == "--progress") { o.progression = true; continue; }
        if (a == "--auto") { o.autoReglage = true; continue; }
        if (a == "--analyse" || a == "--analyze") { o.analyseSeule = true; continue; }
        if (a == "--json") { o.json = true; continue; }
        if (a == "--strict-auto") { o.autoStricte = true; continue; }

        if (a.startsWith ("--") && a.length() > 2)
        {
            const OptionNumerique* numerique = nullptr;
            for (const auto& n : optionsNumeriques)
                if (a == n.nom)
                    numerique = &n;

            if (numerique != nullptr)
            {
                const auto texte = valeur();
                if (! texte)
                    return std::nullopt;

                const auto v = lireNombre (*texte);
                if (! v || *v < numerique->minimum || *v > numerique->maximum)
                {
                    erreur = "valeur invalide pour " + a + " : \"" + *texte + "\" (attendu de "
                             + juce::String (numerique->minimum) + " a " + juce::String (numerique->maximum) + ")";
                    return std::nullopt;
                }
                o.parametres.emplace_back (numerique->parametre, (float) *v);
                continue;
            }

            if (a == "--hum")
            {
                const auto texte = valeur();
                if (! texte)
                    return std::nullopt;

                const int choix = *texte == "off" ? 0 : *texte == "50" ? 1 : *texte == "60" ? 2 : -1;
                if (choix < 0)
                {
                    erreur = "valeur invalide pour --hum : \"" + *texte + "\" (attendu off, 50 ou 60)";
                    return std::nullopt;
                }
                o.parametres.emplace_back ("ronflement", (float) choix);
                continue;
            }

            if (a == "--adaptive" || a == "--listen")
            {
                const auto texte = valeur();
                if (! texte)
                    return std::nullopt;

                const auto v = lireInterrupteur (*texte);
                if (! v)
                {
                    erreur = "valeur invalide pour " + a + " : \"" + *texte + "\" (attendu on ou off)";
                    return std::nullopt;
                }
                o.parametres.emplace_back (a == "--adaptive" ? "adaptatif" : "ecoute", *v ? 1.0f : 0.0f);
                continue;
            }

            if (a == "--block")
            {
                const auto texte = valeur();
                if (! texte)
                    return std::nullopt;

                const auto v = lireNombre (*texte);
                if (! v || *v < 1 || *v > 1 << 20 || *v != std::floor (*v))
                {
                    erreur = "taille de bloc invalide : \"" + *texte + "\" (attendu un entier de 1 a 1048576)";
                    return std::nullopt;
                }
                o.tailleBloc = (int) *v;
                continue;
            }

            if (a == "--bits")
            {
                const auto texte = valeur();
                if (! texte)
                    return std::nullopt;

                if (*texte != "16" && *texte != "24" && *texte != "32")
                {
                    erreur = "valeur invalide pour --bits : \"" + *texte + "\" (attendu 16, 24 ou 32)";
                    return std::nullopt;
                }
                o.bitsSortie = texte->getIntValue();
                continue;
            }

            if (a == "--learn")
            {
                const auto texte = valeur();
                if (! texte)
                    return std::nullopt;

                const auto debut = lireNombre (texte->upToFirstOccurrenceOf (":", false, false));
                const auto fin = lireNombre (texte->fromFirstOccurrenceOf (":", false, false));
                if (! texte->contains (":") || ! debut || ! fin || *debut < 0 || *fin <= *debut)
                {
                    erreur = "valeur invalide pour --learn : \"" + *texte + "\" (attendu DEBUT:FIN en secondes, DEBUT < FIN)";
                    return std::nullopt;
                }
                o.apprendre = std::make_pair (*debut, *fin);
                continue;
            }

            if (a == "--state" || a == "--save-state")
            {
                const auto texte = valeur();
                if (! texte)
                    return std::nullopt;
                (a == "--state" ? o.etatACharger : o.etatAEnregistrer) = *texte;
                continue;
            }

            erreur = "option inconnue : " + a + " (voir --help)";
            return std::nullopt;
        }

        positionnels.add (a);
    }

    if (o.aide)
        return o;

    if (o.json && ! o.analyseSeule)
    {
        erreur = "--json ne sert qu'avec --analyse";
        return std::nullopt;
    }

    if (o.info || o.analyseSeule)
    {
        if (positionnels.size() != 1)
        {
            erreur = juce::String (o.info ? "--info" : "--analyse") + " attend un seul fichier d'entree";
            return std::nullopt;
        }
        o.entree = positionnels[0];
        o.sortie = positionnels[1];
        return o;
    }

    if (positionnels.size() != 2)
    {
        erreur = positionnels.size() < 2 ? "il faut un fichier d'entree et un fichier de sortie (voir --help)"
                                         : "trop d'arguments : " + positionnels.joinIntoString (" ");
        return std::nullopt;
    }

    o.entree = positionnels[0];
    o.sortie = positionnels[1];
    return o;
}

juce::String texteAide()
{
    return R"(velourin - nettoie une voix : baisse le bruit de fond et retire le ronflement secteur.

Usage : velourin [options] ENTREE.wav SORTIE.wav
        velourin --info ENTREE.wav
        velourin --analyse [--json] ENTREE.wav

Reglages (un par parametre du plug-in) :
  --reduction DB       reduction du bruit, 0 a 40 dB (defaut 12)
  --sensitivity X      sensibilite, 0 a 10 (defaut 5)
  --smoothing PCT      lissage des gains, 0 a 100 % (defaut 50)
  --hum off|50|60      retrait du ronflement secteur (defaut off)
  --harmonics N        harmoniques du ronflement traitees, 1 a 12 (defaut 6)
  --adaptive on|off    suivi continu du bruit (defaut on)
  --listen on|off      n'ecouter que ce qui est retire (defaut off)
  --mix PCT            part du signal traite, 0 a 100 % (defaut 100)
  --output DB          gain de sortie, -12 a +12 dB (defaut 0)

Reglage automatique :
  --auto               ecoute les six premieres secondes non silencieuses, propose
                       des reglages et les applique (les options explicites gagnent)
  --analyse, --analyze affiche l'analyse et les reglages proposes, sans ecrire d'audio
  --json               avec --analyse : un seul objet JSON
  --strict-auto        une erreur de l'Auto fait echouer la commande

Traitement :
  --learn DEBUT:FIN    apprend le bruit entre ces deux instants (secondes)
  --state FICHIER      charge un etat enregistre avant le traitement
  --save-state FICHIER enregistre l'etat apres le traitement
  --bypass             passe par le chemin contourne du plug-in
  --block N            taille des blocs (defaut 512)
  --keep-latency       garde le retard du plug-in au lieu de le compenser
  --bits 16|24|32      format de sortie (defaut 32, flottant)
  --progress           affiche l'avancement
  --info               affiche frequence, canaux, latence et decoupage (N, H, M, K)
  --help               cette aide
)";
}

} // namespace velourin
