#pragma once

#include "engine/Decoupage.h"
#include "engine/MethodeSuivi.h"
#include "engine/SuiviBruit.h"

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace debruiteur
{

/** Hindsight for a recording cleaned offline: the frames wait before they
    get their gains (about two and a half seconds with the default tracker,
    a fifth of a second with the fast one), so that what follows them revises the
    noise under them and their a-priori SNR.

    The noise: minima lag behind a noise that rises. With them, every second
    and a half a second tracker of the kind starts from the forward estimate
    half a second after the block and walks back over it; each bin of the
    block takes the larger of the two estimates (the minima err low). That,
    or the fast tracker's own estimate (its backward run measured no
    better), is averaged over half a second either side (0.15 s with the
    fast one; two-sided noise estimation: the fast tracker's flickers
    calmed); a burst of the noise the fast tracker hands on stays out of
    that average and is put back on its own frames, which the average would
    leave open. The gain rule then gets the
    frame's power and the next eight frames' (RegleGain::calculerAvecAvenir)
    for its non-causal a-priori SNR.

    Everything is held in rings of frames sized at preparation: memory
    depends on the look-ahead, never on the recording's length. The engine
    delays its output by retard() samples more, a whole number of hops.
    Processing thread only. */
class Recul
{
public:
    /** Frames after the gain frame whose power and noise the gain rule sees. */
    static constexpr int tramesAvenir = 8;

    /** Sizes the rings for the framing and the tracker the engine runs. Allocates. */
    void preparer (const Decoupage& decoupage, MethodeSuivi methode);

    /** Back to an empty look-ahead: the frames ranged from now on start a new stream. */
    void remettreAZero() noexcept;

    /** Frames from the newest one ranged to the one given its gains. */
    int tramesRetard() const noexcept { return retardTrames; }

    /** The same in samples. */
    int retard() const noexcept { return retardTrames * d.pas; }

    /** Takes the newest frame: its spectra (exchanged with the ring's, no
        copy), power, the forward tracker's estimate (with whether it
        exists, and how far it stands over the tracked noise for a burst of
        the noise: 1 when it does not) and whether its input was silence.
        A burst stays out of the average over time and is put back on its
        own frames. Afterwards, when
        trameDonnee(), `spectres` holds the spectra of the frame to give
        gains to, and puissance(i) and bruit(i) its values and the next ones'. */
    void ranger (std::array<std::vector<std::complex<float>>, 2>& spectres, const std::vector<double>& puissanceTrame,
                 const std::vector<double>& suivi, double hausseBouffee, bool suiviPret, bool silence) noexcept;

    /** A frame of the stream is due for its gains (false during the first retard() samples). */
    bool trameDonnee() const noexcept { return nbRangees > retardTrames; }

    /** Power of the gain frame (i = 0) or of the i-th after it, i <= tramesAvenir. */
    const std::vector<double>& puissance (int i) const noexcept { return puissances[rang (trameGain() + i)]; }

    /** The revised tracked noise of the same frames. */
    const std::vector<double>& bruit (int i) const noexcept { return revises[rang (trameGain() + i)]; }

private:
    size_t rang (int64_t trame) const noexcept { return (size_t) (trame % (int64_t) capacite); }
    int64_t trameGain() const noexcept { return nbRangees - 1 - retardTrames; }
    void revenir (int64_t debut, int64_t fin, int64_t depart) noexcept;
    void moyenner (int64_t jusqua) noexcept;

    Decoupage d;
    MethodeSuivi methode = MethodeSuivi::minimums;
    bool revoir = true;         ///< the backward run is made (with the minima only)
    SuiviBruit retourMinimums;  ///< its tracker (sized only while in use)

    int32_t tramesBloc = 1;    ///< frames between two backward runs
    int32_t tramesElan = 0;    ///< frames the backward run goes through before reaching its block
    int32_t demiMoyenne = 0;   ///< frames each side of the average
    int32_t retardTrames = 0;  ///< look-ahead, frames
    int32_t capacite = 1;      ///< rows of every ring

    std::vector<std::array<std::vector<std::complex<float>>, 2>> spectresAttente;
    std::vector<std::vector<double>> puissances;  ///< per frame, K engine powers
    std::vector<std::vector<double>> avants;      ///< the forward tracker's estimate per frame
    std::vector<std::vector<double>> combines;    ///< the larger of the forward and backward estimates (with `revoir`)
    std::vector<std::vector<double>> revises;     ///< those averaged over time: the noise handed on
    std::vector<double> hausses;                  ///< per frame, the forward estimate's rise for a burst of the noise (1: none)
    std::vector<char> pretsAvant, silences;       ///< per frame: the forward estimate existed; the input was silence
    std::vector<double> somme;                    ///< running sum of `combines` (or `avants`) over the averaging window

    int64_t nbRangees = 0;                 ///< frames ranged since the last reset
    int64_t combinesJusqua = 0;            ///< frames before this one have their combined estimate
    int64_t revisesJusqua = 0;             ///< ... and their revised one
    int64_t sommeDebut = 0, sommeFin = 0;  ///< the frames [debut, fin) in `somme`
};

}  // namespace debruiteur
