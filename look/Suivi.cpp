#include "look/Suivi.h"

#if JUCE_MAC
 #include <CoreFoundation/CoreFoundation.h>
#endif

namespace kestrom::theme
{
namespace
{
    bool apparenceSombre()
    {
#if JUCE_MAC
        // The user default the system itself sets; CFPreferences reads the same
        // store as NSUserDefaults without Objective-C.
        bool sombre = false;
        if (auto valeur = CFPreferencesCopyAppValue (CFSTR ("AppleInterfaceStyle"), kCFPreferencesCurrentApplication))
        {
            if (CFGetTypeID (valeur) == CFStringGetTypeID())
                sombre = CFStringCompare ((CFStringRef) valeur, CFSTR ("Dark"), 0) == kCFCompareEqualTo;
            CFRelease (valeur);
        }
        return sombre;
#else
        return juce::Desktop::getInstance().isDarkModeActive();
#endif
    }
}

Suivi::Suivi (std::function<void (bool)> r)
    : rappel (std::move (r)), sombre (juce::Desktop::getInstance().isDarkModeActive())
{
    juce::Desktop::getInstance().addDarkModeSettingListener (this);
}

Suivi::~Suivi()
{
    juce::Desktop::getInstance().removeDarkModeSettingListener (this);
}

void Suivi::darkModeSettingChanged()
{
    const bool maintenant = apparenceSombre();
    if (maintenant == sombre)
        return;
    // Stored before the call, so that rappel finds sombre already up to date.
    sombre = maintenant;
    if (rappel)
        rappel (sombre);
}

}  // namespace kestrom::theme
