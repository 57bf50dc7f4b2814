#pragma once

#include <atomic>

namespace kestrom::reseau
{
    /** The end of a juce::Thread's run(), marked where ThreadSanitizer can see
        it. JUCE is built without instrumentation, so the atomic with which it
        tells stopThread() that the thread has ended is invisible to the
        sanitizer, and deleting the thread object afterwards would be reported
        as a race with the thread's last steps. run() holds a `Marque`; the
        owner calls `attendre()` after stopThread(), before the object goes. */
    class FinDeFil
    {
    public:
        struct Marque
        {
            explicit Marque (FinDeFil& f) noexcept : fin (f) {}
            ~Marque() { fin.termine.store (true, std::memory_order_release); }
            FinDeFil& fin;
        };

        void attendre() const noexcept { (void) termine.load (std::memory_order_acquire); }

    private:
        std::atomic<bool> termine { false };
    };
}
