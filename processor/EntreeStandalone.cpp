// The Standalone application's entry point, in place of JUCE's: JUCE's own
// application starts only once an X display answers. Without one, JUCE's
// window creation dereferences the display it could not open and the
// program dies of a segmentation fault; here it says why and exits with 1.
//
// Built into the Standalone target alone (CMakeLists.txt tells JUCE's
// wrapper that the entry point is ours).

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

// Made by JUCE's Standalone wrapper: its application, with the window.
juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
/** Empty when the X display named by DISPLAY opens, with the libraries JUCE
    opens for it; otherwise why it does not, in French. */
std::string raisonSansAffichage()
{
    const char* nom = std::getenv ("DISPLAY");
    if (nom == nullptr || *nom == '\0')
        return "aucun affichage X (DISPLAY n'est pas défini)";

    // The two libraries JUCE cannot do without, by the names it loads them.
    if (void* xext = ::dlopen ("libXext.so.6", RTLD_LAZY | RTLD_LOCAL); xext != nullptr)
        ::dlclose (xext);
    else
        return "bibliothèque X introuvable : libXext.so.6";
    void* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return "bibliothèque X introuvable : libX11.so.6";

    using Ouvrir = void* (*) (const char*);
    using Fermer = int (*) (void*);
    const auto ouvrir = reinterpret_cast<Ouvrir> (::dlsym (x11, "XOpenDisplay"));
    const auto fermer = reinterpret_cast<Fermer> (::dlsym (x11, "XCloseDisplay"));
    std::string raison;
    if (ouvrir == nullptr || fermer == nullptr)
        raison = "bibliothèque X incomplète : libX11.so.6";
    else if (void* affichage = ouvrir (nom); affichage == nullptr)
        raison = std::string ("l'affichage X ") + nom + " ne répond pas";
    else
        fermer (affichage);
    ::dlclose (x11);
    return raison;
}
}

int main (int argc, char* argv[])
{
    if (const auto raison = raisonSansAffichage(); ! raison.empty())
    {
        std::fprintf (stderr, "velourin-standalone : %s ; la fenêtre ne peut pas s'ouvrir\n", raison.c_str());
        return 1;
    }
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
