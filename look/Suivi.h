#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kestrom::theme
{

/** Follows the OS's light or dark appearance and reports each change. */
class Suivi : public juce::DarkModeSettingListener
{
public:
    explicit Suivi (std::function<void (bool)> rappel);
    ~Suivi() override;

    void darkModeSettingChanged() override;

    /** Called with the new flag on each change (message thread). */
    std::function<void (bool)> rappel;
    /** The OS is in dark appearance. */
    bool sombre = false;

private:
    JUCE_DECLARE_NON_COPYABLE (Suivi)
};

}  // namespace kestrom::theme
