#pragma once

#include "engine/TableParametres.h"

#include <array>
#include <cstddef>

/** One value a factory preset sets; an empty row (no identifier) ends a preset's list. */
struct ValeurPrereglage
{
    const char* id = nullptr;
    float valeur = 0.0f;
};

/** A factory preset: the parameters it moves away from their defaults. Hosts
    list it by its name; its file and LV2 names come from `fichier`. Every
    other parameter takes its default, Learn included (off). */
struct Prereglage
{
    const char* nom;      ///< as hosts list it (French)
    const char* fichier;  ///< lower-case ASCII, for file names and URIs
    std::array<ValeurPrereglage, 6> valeurs;
};

/** The factory presets, after the default that every host already lists. */
inline constexpr std::array<Prereglage, 5> PREREGLAGES { {
    { "Voix, nettoyage léger", "voix-leger", { { { "reduction", 8.0f }, { "sensibilite", 4.0f }, { "lissage", 40.0f } } } },
    { "Voix, nettoyage fort", "voix-fort", { { { "reduction", 24.0f }, { "sensibilite", 7.0f }, { "lissage", 70.0f } } } },
    { "Ronflement secteur 50 Hz", "ronflement-50hz", { { { "ronflement", (float) ronflement50Hz }, { "harmoniques", 8.0f }, { "reduction", 10.0f } } } },
    { "Ronflement secteur 60 Hz", "ronflement-60hz", { { { "ronflement", (float) ronflement60Hz }, { "harmoniques", 8.0f }, { "reduction", 10.0f } } } },
    { "Voix sur ventilateur bruyant", "voix-ventilateur", { { { "reduction", 20.0f }, { "sensibilite", 6.0f }, { "lissage", 75.0f } } } },
} };

/** The value a preset gives a parameter: its own, or the parameter's default. */
constexpr float valeurDe (const Prereglage& p, std::size_t rang) noexcept
{
    for (const auto& v : p.valeurs)
        if (v.id != nullptr && memeIdentifiant (v.id, TABLE_PARAMETRES[rang].id))
            return v.valeur;
    return TABLE_PARAMETRES[rang].defaut;
}

/** Every value names a parameter once, lies in its range and on its step;
    Learn is never set (a preset does not start a capture). */
constexpr bool prereglageValide (const Prereglage& p) noexcept
{
    for (std::size_t i = 0; i < p.valeurs.size(); ++i)
    {
        const auto& v = p.valeurs[i];
        if (v.id == nullptr)
            continue;
        // By row, not by pointer: GCC's undefined-behaviour sanitizer refuses
        // a pointer compared with null at compile time.
        const auto rang = chercherRang (v.id);
        if (rang == TABLE_PARAMETRES.size() || memeIdentifiant (v.id, "apprendre"))
            return false;
        const auto& d = TABLE_PARAMETRES[rang];
        if (v.valeur < d.minimum || v.valeur > d.maximum)
            return false;
        const float pas = (v.valeur - d.minimum) / d.pas;
        const float arrondi = (float) (long long) (pas + 0.5f);
        if (pas - arrondi > 1e-3f || arrondi - pas > 1e-3f)
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (p.valeurs[j].id != nullptr && memeIdentifiant (p.valeurs[j].id, v.id))
                return false;
    }
    return true;
}

constexpr bool prereglagesValides() noexcept
{
    for (std::size_t i = 0; i < PREREGLAGES.size(); ++i)
    {
        if (! prereglageValide (PREREGLAGES[i]))
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (memeIdentifiant (PREREGLAGES[i].nom, PREREGLAGES[j].nom) || memeIdentifiant (PREREGLAGES[i].fichier, PREREGLAGES[j].fichier))
                return false;
    }
    return true;
}

static_assert (prereglagesValides(), "each preset sets known parameters, once each, inside their ranges and on their steps, under a name of its own");
