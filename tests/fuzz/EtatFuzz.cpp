// A saved state from anywhere (a project file, a preset, --state): the loader
// must refuse or accept it without crashing, and what it accepts must hold
// only finite values for known parameters and a sane profile.

#include "processor/EtatProfil.h"
#include "processor/LectureEtat.h"
#include "engine/TableParametres.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

// libFuzzer's entry point, declared as no header declares it.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille)
{
    const auto lecture = lectureEtat::lire (donnees, taille);
    if (! lecture.accepte())
    {
        if (lecture.arbre.isValid())
            std::abort();  // a refused state must give nothing to apply
        return 0;
    }

    for (const auto& enfant : lecture.arbre)
    {
        if (enfant.hasType (etatProfil::balise))
        {
            const auto profil = etatProfil::depuisArbre (enfant);
            if (! std::isfinite (profil.pasHz) || ! std::isfinite (profil.secondes))
                std::abort();
            for (auto v : profil.dsp)
                if (! std::isfinite (v) || v < 0.0f)
                    std::abort();
            continue;
        }

        if (descriptionDe (enfant.getProperty ("id").toString().toRawUTF8()) == nullptr)
            std::abort();
        if (enfant.hasProperty ("value") && ! std::isfinite ((double) enfant.getProperty ("value")))
            std::abort();
    }
    return 0;
}
