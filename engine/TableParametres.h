#pragma once

#include <array>
#include <cstddef>

/** How a parameter takes its values. */
enum class GenreParametre
{
    decimal,      ///< a float with a step
    entier,       ///< whole numbers
    choix,        ///< one of a few labelled choices, by index
    interrupteur  ///< on or off
};

/** How a parameter's value reads in the host. */
enum class TexteValeur
{
    parDefaut,        ///< the framework's own text (choices, whole numbers, switches)
    uneDecimale,      ///< 12.5
    entier,           ///< 50
    signeUneDecimale  ///< +3.0, -6.0, 0.0
};

/** Everything about one parameter, stated once: the host's parameter, the
    engine's defaults, the command line's option and help derive from it. */
struct DescriptionParametre
{
    const char* id;   ///< identifier: host, saved state, link
    const char* nom;  ///< the name a host shows
    GenreParametre genre;
    float minimum, maximum;    ///< range of the plain value (choices: first and last index)
    float pas;                 ///< step of the plain value
    float defaut;              ///< plain default
    const char* unite;         ///< unit label a host shows ("" when none)
    TexteValeur texte;         ///< how the value reads in the host
    const char* option;        ///< the command line's flag; nullptr where it has another way in
    const char* valeurOption;  ///< what the flag takes, as the help shows it
    const char* aide;          ///< what it does, for the help (French)
};

/** Hum's choices: as a host shows them, and as the command line takes them;
    ChoixRonflement names their values (the index of each). */
inline constexpr std::array<const char*, 3> CHOIX_RONFLEMENT { "Off", "50 Hz", "60 Hz" };
inline constexpr std::array<const char*, 3> CHOIX_RONFLEMENT_OPTION { "off", "50", "60" };
enum ChoixRonflement : int
{
    sansRonflement = 0,
    ronflement50Hz = 1,
    ronflement60Hz = 2
};

/** The ten parameters, in the host's parameter order. */
inline constexpr std::array<DescriptionParametre, 10> TABLE_PARAMETRES { {
    { "reduction", "Reduction", GenreParametre::decimal, 0.0f, 40.0f, 0.1f, 12.0f, "dB", TexteValeur::uneDecimale,
      "--reduction", "DB", "de combien le bruit est baissé" },
    { "sensibilite", "Sensitivity", GenreParametre::decimal, 0.0f, 10.0f, 0.1f, 5.0f, "", TexteValeur::uneDecimale,
      "--sensitivity", "X", "où passe la limite entre bruit et voix" },
    { "lissage", "Smoothing", GenreParametre::decimal, 0.0f, 100.0f, 1.0f, 50.0f, "%", TexteValeur::entier,
      "--smoothing", "PCT", "calme des gains dans le temps" },
    { "ronflement", "Hum", GenreParametre::choix, 0.0f, 2.0f, 1.0f, 0.0f, "", TexteValeur::parDefaut,
      "--hum", "off|50|60", "retrait du ronflement secteur" },
    { "harmoniques", "Harmonics", GenreParametre::entier, 1.0f, 12.0f, 1.0f, 6.0f, "", TexteValeur::parDefaut,
      "--harmonics", "N", "fréquences du ronflement traitées, fondamentale comprise" },
    { "adaptatif", "Adaptive", GenreParametre::interrupteur, 0.0f, 1.0f, 1.0f, 1.0f, "", TexteValeur::parDefaut,
      "--adaptive", "on|off", "suivi automatique du bruit de fond" },
    { "apprendre", "Learn", GenreParametre::interrupteur, 0.0f, 1.0f, 1.0f, 0.0f, "", TexteValeur::parDefaut,
      nullptr, nullptr, nullptr },
    { "ecoute", "Listen", GenreParametre::interrupteur, 0.0f, 1.0f, 1.0f, 0.0f, "", TexteValeur::parDefaut,
      "--listen", "on|off", "n'écouter que ce qui est retiré" },
    { "mix", "Mix", GenreParametre::decimal, 0.0f, 100.0f, 1.0f, 100.0f, "%", TexteValeur::entier,
      "--mix", "PCT", "part du signal traité" },
    { "sortie", "Output", GenreParametre::decimal, -12.0f, 12.0f, 0.1f, 0.0f, "dB", TexteValeur::signeUneDecimale,
      "--output", "DB", "gain de sortie" },
} };

/** The ten parameter identifiers, in the host's parameter order. */
inline constexpr std::array<const char*, 10> IDS = [] {
    std::array<const char*, 10> ids {};
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = TABLE_PARAMETRES[i].id;
    return ids;
}();

/** The same identifier, character for character. */
constexpr bool memeIdentifiant (const char* a, const char* b) noexcept
{
    std::size_t i = 0;
    while (a[i] != '\0' && a[i] == b[i])
        ++i;
    return a[i] == b[i];
}

/** The number of rows before an identifier's, or the table's size when it has none.
    By index, not by pointer: the undefined-behaviour sanitizer makes GCC refuse
    a pointer compared at compile time. */
constexpr std::size_t chercherRang (const char* id) noexcept
{
    std::size_t i = 0;
    while (i < TABLE_PARAMETRES.size() && ! memeIdentifiant (TABLE_PARAMETRES[i].id, id))
        ++i;
    return i;
}

/** The table's row for an identifier; nullptr when there is none. */
constexpr const DescriptionParametre* descriptionDe (const char* id) noexcept
{
    const auto i = chercherRang (id);
    return i < TABLE_PARAMETRES.size() ? &TABLE_PARAMETRES[i] : nullptr;
}

/** The row of an identifier in the table; an unknown identifier does not compile
    where the row is needed at compile time. */
constexpr std::size_t rangDe (const char* id)
{
    const auto i = chercherRang (id);
    if (i == TABLE_PARAMETRES.size())
        throw "identifiant de paramètre inconnu";
    return i;
}

/** Rows of the table (and of IDS), by name: each is the table's row of its identifier. */
enum IndexParametre
{
    iReduction = rangDe ("reduction"),
    iSensibilite = rangDe ("sensibilite"),
    iLissage = rangDe ("lissage"),
    iRonflement = rangDe ("ronflement"),
    iHarmoniques = rangDe ("harmoniques"),
    iAdaptatif = rangDe ("adaptatif"),
    iApprendre = rangDe ("apprendre"),
    iEcoute = rangDe ("ecoute"),
    iMix = rangDe ("mix"),
    iSortie = rangDe ("sortie")
};

/** A parameter's facts by row, for code that needs one of them. */
constexpr float defautDe (IndexParametre i) noexcept { return TABLE_PARAMETRES[(std::size_t) i].defaut; }
constexpr float minimumDe (IndexParametre i) noexcept { return TABLE_PARAMETRES[(std::size_t) i].minimum; }
constexpr float maximumDe (IndexParametre i) noexcept { return TABLE_PARAMETRES[(std::size_t) i].maximum; }
constexpr float pasDe (IndexParametre i) noexcept { return TABLE_PARAMETRES[(std::size_t) i].pas; }

static_assert (CHOIX_RONFLEMENT.size() == CHOIX_RONFLEMENT_OPTION.size()
                   && minimumDe (iRonflement) == (float) sansRonflement
                   && maximumDe (iRonflement) == (float) ronflement60Hz
                   && CHOIX_RONFLEMENT.size() == (std::size_t) ronflement60Hz + 1,
               "Hum has one choice per value of its range");
