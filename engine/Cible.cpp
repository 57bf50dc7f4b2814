#include "engine/Cible.h"

#include <atomic>

namespace debruiteur::cible
{

namespace
{
    bool avx2Present() noexcept
    {
#if DEBRUITEUR_DEUX_CIBLES
        // libgcc's check includes the system's support of the wide registers (XGETBV).
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
#else
        return false;
#endif
    }

    std::atomic<bool>& choix() noexcept
    {
        static std::atomic<bool> oui { avx2Present() };
        return oui;
    }

    // Decided at load time, so the first audio callback does not pay the
    // function-local static's one-time guard.
    [[maybe_unused]] const bool decideAuChargement = choix().load();
}

bool avx2() noexcept
{
    return choix().load (std::memory_order_relaxed);
}

void autoriserAvx2 (bool oui) noexcept
{
    choix().store (oui && avx2Present(), std::memory_order_relaxed);
}

}  // namespace debruiteur::cible
