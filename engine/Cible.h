#pragma once

#include <cstring>

/** The engine's hot loops exist twice on x86-64: once for the baseline
    instruction set (SSE2) and once for AVX2, whose wider registers take four
    doubles or eight floats at a time; the version is chosen at run time, so
    one binary runs everywhere. FMA is not enabled in either, so both compute
    the same roundings. Elsewhere (ARM, other compilers) only the baseline
    exists.

    A loop body is written once as an always-inlined function and wrapped
    twice: a plain wrapper and one marked DEBRUITEUR_AVX2. */

#if ! defined(DEBRUITEUR_DEUX_CIBLES)  // -DDEBRUITEUR_DEUX_CIBLES=0 builds the baseline alone, as elsewhere
 #if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
  #define DEBRUITEUR_DEUX_CIBLES 1
 #else
  #define DEBRUITEUR_DEUX_CIBLES 0
 #endif
#endif

#if DEBRUITEUR_DEUX_CIBLES
 #define DEBRUITEUR_AVX2 __attribute__ ((target ("avx2")))
#else
 #define DEBRUITEUR_AVX2
#endif

#if DEBRUITEUR_DEUX_CIBLES
// The 32-byte vectors live only in always-inlined helpers called from AVX2
// functions, never across a call; the note that their ABI differs without
// AVX does not apply.
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

/** The one choice between a body's two compilations, as an expression:
    DEBRUITEUR_SELON_CIBLE (fAvx2 (...), fBase (...)) calls the AVX2 wrapper
    where it is to run (cible::avx2()) and the plain one elsewhere; where
    only the baseline exists, the AVX2 call is not even compiled. */
#if DEBRUITEUR_DEUX_CIBLES
 #define DEBRUITEUR_SELON_CIBLE(appelAvx2, appelBase) (::debruiteur::cible::avx2() ? (appelAvx2) : (appelBase))
#else
 #define DEBRUITEUR_SELON_CIBLE(appelAvx2, appelBase) (appelBase)
#endif

#if defined(__GNUC__) || defined(__clang__)
 #define DEBRUITEUR_EN_LIGNE inline __attribute__ ((always_inline))
#else
 #define DEBRUITEUR_EN_LIGNE inline
#endif

namespace debruiteur::cible
{

/** The double vectors the loop bodies are written over: two doubles for the
    baseline, four for AVX2; plain scalar code where vectors are unknown. */
#if defined(__GNUC__) || defined(__clang__)
typedef double VecteurBase __attribute__ ((vector_size (16)));
typedef double VecteurLarge __attribute__ ((vector_size (32)));
#else
typedef double VecteurBase;
#endif

/** Unaligned load and store of one vector, always inlined: a wide vector
    never crosses a call compiled without AVX. */
template <typename V> DEBRUITEUR_EN_LIGNE V chargerVecteur (const double* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}
template <typename V> DEBRUITEUR_EN_LIGNE void rangerVecteur (double* p, const V& v) noexcept { std::memcpy (p, &v, sizeof (v)); }

/** True when the AVX2 versions are to run: the processor and the system
    support AVX2 and they are allowed. A relaxed atomic load; real-time safe. */
bool avx2() noexcept;

/** Allows or forbids the AVX2 versions (on by default where supported), so
    that tests can run both on one machine. Forbidding always succeeds;
    allowing does nothing where AVX2 is missing. */
void autoriserAvx2 (bool oui) noexcept;

}  // namespace debruiteur::cible
