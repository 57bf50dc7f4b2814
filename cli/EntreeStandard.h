#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

namespace velourin
{

/** A recording that comes as a stream, standard input ("-" as the input
    file) or a named pipe, copied to a private temporary file first: the
    warm start and Auto read the recording's beginning more than once,
    which a pipe cannot give.

    Where Linux allows, the copy never has a name (an unnamed file in
    $TMPDIR or /tmp, or one removed as soon as it is made) and is read
    through /proc/self/fd, so nothing is left behind even when the process
    is killed outright. Elsewhere it is a file made by mkstemp (mode 0600),
    removed by the destructor. */
class EntreeStandard
{
public:
    EntreeStandard() = default;
    ~EntreeStandard();
    EntreeStandard (const EntreeStandard&) = delete;
    EntreeStandard& operator= (const EntreeStandard&) = delete;

    /** Copies `source` (a descriptor open for reading) to its end. False,
        with the reason in `erreur`, when `source` is standard input on a
        terminal, cannot be read or the copy cannot be written, or when
        `interrompu` turns true (checked between reads, and at least every
        100 ms while no input comes). `nomSource` is how
        messages name the stream. */
    bool copier (int source, const juce::String& nomSource, const std::function<bool()>& interrompu, juce::String& erreur);

    /** Where the copy is read; empty before a successful copy. */
    const std::string& chemin() const noexcept { return lecture; }

    /** The copy's name in a folder, when it has one (for a signal handler
        to remove); empty when it has none. */
    const std::string& fichierVisible() const noexcept { return fichier; }

private:
    int fd = -1;
    std::string lecture, fichier;

    void effacer();
};

}  // namespace velourin
