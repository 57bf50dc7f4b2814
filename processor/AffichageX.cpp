// The framework's X window system is declared along with the X headers
// (first, before any header includes the framework's GUI module).
#if defined(__linux__) || defined(__FreeBSD__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "processor/AffichageX.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

void fermerAffichageSansBureau (juce::AudioProcessor::WrapperType type)
{
#if JUCE_LINUX || JUCE_BSD
    if (type == juce::AudioProcessor::wrapperType_Undefined || type == juce::AudioProcessor::wrapperType_Standalone)
        return;

    const char* affichage = std::getenv ("DISPLAY");
    if (affichage != nullptr && *affichage != '\0')
        return;

    // On the message thread, where the connection's events are read: no
    // event can be half handled when it closes.
    juce::MessageManager::callAsync ([] {
        if (juce::ComponentPeer::getNumPeers() > 0)
            return;
        if (auto* x = juce::XWindowSystem::getInstanceWithoutCreating(); x != nullptr && x->getDisplay() != nullptr)
            juce::XWindowSystem::deleteInstance();
    });
#else
    juce::ignoreUnused (type);
#endif
}
