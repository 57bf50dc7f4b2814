#pragma once

namespace debruiteur
{

/** The level, dB full scale, that stands for nothing measured: no signal,
    no noise estimate, an invalid profile. */
inline constexpr double rienMesureDb = -150.0;

/** The level, dB, of a measured power of zero, far under anything measured,
    so that it sorts below every real level. */
inline constexpr double puissanceNulleDb = -300.0;

}  // namespace debruiteur
