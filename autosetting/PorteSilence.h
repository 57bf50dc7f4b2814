#pragma once

namespace kestrom::autoreglage
{

/** The silence gate of a capture. The input is judged in spans of a fixed
    length counted from the start of the capture, across the host's blocks
    whatever their size: a span whose peak over all input channels reaches
    the threshold is kept whole, quiet samples included, and counted as soon
    as it is known to be kept; a quieter span is dropped whole. Samples that
    are not finite are silence (kept as 0, as the engine hears them). Judged
    block by block instead, a host's one-sample blocks would fail the gate at
    every zero crossing, and the excerpt would depend on the block size.

    Spans last 512 samples at 48 kHz (10.7 ms, the same time at every rate):
    more than half a period of the lowest sound worth hearing (50 Hz mains),
    so a steady sound above the threshold never fails at its zero crossings;
    and at 48 kHz the block most hosts and the command line use, so what they
    captured block by block is captured unchanged.

    Audio thread: no allocation, no lock. */
class PorteSilence
{
public:
    static constexpr float seuil = 0.001f;                   ///< a span whose peak is below is dropped
    static constexpr double dureeTroncon = 512.0 / 48000.0;  ///< s

    /** Samples per span at a rate: at least one. */
    static int longueurTroncon (double frequence) noexcept;

    /** Starts a capture from its first span, with spans of `longueur` samples. */
    void recommencer (int longueur) noexcept;

    /** Takes `n` samples of `nbEntrees` input channels (`entrees` null: that
        many samples of silence, a block flagged as cleared). Capture channel
        c (of `nbCapture`) receives input channel min(c, nbEntrees - 1); the
        capture holds `capacite` samples, of which `pris` are kept so far.
        The samples of an open span not yet known to be kept are written
        after those, not counted. Returns the new count of kept samples. */
    int ajouter (const float* const* entrees, int nbEntrees, int n, float* const* capture, int nbCapture,
                 int capacite, int pris) noexcept;

private:
    int longueur = 1;    ///< samples per span
    int cible = 0;       ///< the open span's length (shorter when the capture has less room)
    int enCours = 0;     ///< samples of the open span so far
    int enAttente = 0;   ///< of those, written but not counted: the span has not reached the threshold
    bool garde = false;  ///< the open span has reached the threshold
};

}  // namespace kestrom::autoreglage
