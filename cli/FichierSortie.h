#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

namespace velourin
{

/** Where one output goes, the cleaned audio and the saved state alike,
    checked before any processing. A regular file (or a name not yet taken)
    is written beside its name and put in place at the end, so a failed
    write leaves the old file as it was; through a symbolic link it is the
    link's target that is replaced, the link stays. A pipe, a device or
    standard output ("-", /dev/stdout) is written as it is and never becomes
    a file.

    Where Linux allows, the file being written has no name until it is
    complete (an unnamed file in the output's folder, linked at the end), so
    even a process killed outright leaves nothing behind; elsewhere it is a
    hidden ".NAME.part-PID" beside the output. */
class FichierSortie
{
public:
    FichierSortie() = default;
    ~FichierSortie() { abandonner(); }
    FichierSortie (const FichierSortie&) = delete;
    FichierSortie& operator= (const FichierSortie&) = delete;

    /** Checks that `nom` can be written (folder present and writable, not a
        folder nor a folder's form "x/", not read-only, not a loop of
        symbolic links), without creating anything. */
    static bool verifier (const juce::String& nom, juce::String& erreur);

    /** "-" and the names of standard output. */
    static bool estSortieStandard (const juce::String& nom);

    /** Checks again and opens; on failure says why in `erreur`. */
    bool ouvrir (const juce::String& nom, juce::String& erreur);

    /** Writes all of it; false (errno set) on failure. */
    bool ecrire (const void* donnees, size_t taille);

    /** Closes and puts the file in place; on failure says why and removes
        what was written, the old file untouched. */
    bool terminer (juce::String& erreur);

    /** Removes what was started, the output untouched. */
    void abandonner();

    /** The output as the user should read it. */
    juce::String nomAffiche() const { return affiche; }

    /** The open output, for a writer that seeks back in it (a pipe refuses). */
    int descripteur() const { return fd; }

    /** Removes the named temporary files in progress: async-signal-safe, for
        a signal handler (an unnamed one goes by itself). */
    static void effacerProvisoires() noexcept;

private:
    int fd = -1;
    bool enPlace = false;  // pipe, device or standard output
    bool anonyme = false;  // an unnamed file, linked at the end
    int place = -1;        // this output's slot among the named temporary files
    std::string cible, provisoire;
    juce::String affiche;

    bool creerNomme (juce::String& erreur);
    bool lier();
    bool prendreNomProvisoire (const std::function<bool (const char* nom)>& prendre);
    void retenirProvisoire();
    void oublierProvisoire();
};

}  // namespace velourin
