#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

namespace velourin
{

/** A recording sent on standard input ("-" as the input file), copied to a
    private temporary file first: the warm start and Auto read the
    recording's beginning more than once, which a pipe cannot give.
    The file (mode 0600, made by mkstemp in $TMPDIR or /tmp) is removed by
    the destructor. */
class EntreeStandard
{
public:
    EntreeStandard() = default;
    ~EntreeStandard();
    EntreeStandard (const EntreeStandard&) = delete;
    EntreeStandard& operator= (const EntreeStandard&) = delete;

    /** Copies standard input to its end. False, with the reason in `erreur`,
        when standard input is a terminal, cannot be read or the copy cannot
        be written, or when `interrompu` turns true (checked between reads). */
    bool copier (const std::function<bool()>& interrompu, juce::String& erreur);

    /** The temporary file's path; empty before a successful copy. */
    const std::string& chemin() const noexcept { return fichier; }

private:
    std::string fichier;
};

} // namespace velourin
