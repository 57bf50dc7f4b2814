#include "link/Trame.h"

#include "link/Prise.h"

namespace kestrom::reseau::trame
{
    namespace
    {
        constexpr int tranchePollMs = 100;

        void ecrireLE (uint8_t* p, uint32_t v) noexcept
        {
            // Shifting byte by byte makes the wire order independent of the machine: 300 (0x12C)
            // is written as 2C 01 00 00.
            for (int i = 0; i < 4; ++i)
                p[i] = (uint8_t) (v >> (8 * i));
        }

        uint32_t lireLE (const uint8_t* p) noexcept
        {
            return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
        }

        bool lireExactement (int socket, uint8_t* dest, size_t taille, const std::atomic<bool>& arreter)
        {
            size_t lus = 0;
            while (lus < taille)
            {
                if (arreter.load())
                    return false;

                const int pret = prise::attendre (socket, false, tranchePollMs);
                if (pret < 0)
                    return false;
                if (pret == 0)
                    continue;

                const auto n = prise::recevoir (socket, dest + lus, taille - lus);
                if (n == 0 || n == -2)
                    return false;
                if (n > 0)
                    lus += (size_t) n;
            }
            return true;
        }
    }

    juce::MemoryBlock encoder (const void* corps, size_t taille)
    {
        juce::MemoryBlock m (tailleEntete + taille);
        auto* p = static_cast<uint8_t*> (m.getData());
        ecrireLE (p, magique);
        ecrireLE (p + 4, (uint32_t) taille);
        if (taille > 0)
            std::memcpy (p + tailleEntete, corps, taille);
        return m;
    }

    int64_t lireEntete (const uint8_t* entete) noexcept
    {
        if (lireLE (entete) != magique)
            return -1;
        const auto taille = lireLE (entete + 4);
        // The signed 64-bit result holds every accepted length and leaves -1 free for a refusal:
        // 1048576 passes, 1048577 does not.
        return taille <= tailleMax ? (int64_t) taille : -1;
    }

    Lecture lire (int socket, juce::MemoryBlock& corps, const std::atomic<bool>& arreter)
    {
        uint8_t entete[tailleEntete];
        if (! lireExactement (socket, entete, tailleEntete, arreter))
            return Lecture::fermee;

        const auto taille = lireEntete (entete);
        if (taille < 0)
            return Lecture::fermee;

        corps.reset();
        corps.setSize ((size_t) taille, false);
        if (taille > 0 && ! lireExactement (socket, static_cast<uint8_t*> (corps.getData()), (size_t) taille, arreter))
            return Lecture::fermee;
        return Lecture::trame;
    }

    bool ecrire (int socket, const void* octets, size_t taille, int delaiMs)
    {
        const auto fin = juce::Time::getMillisecondCounter() + (juce::uint32) delaiMs;
        const auto* p = static_cast<const uint8_t*> (octets);
        size_t ecrits = 0;

        while (ecrits < taille)
        {
            const auto n = prise::envoyer (socket, p + ecrits, taille - ecrits);
            if (n > 0)
            {
                ecrits += (size_t) n;
                continue;
            }
            if (n == -2)
                return false;

            const auto maintenant = juce::Time::getMillisecondCounter();
            if (maintenant >= fin || prise::attendre (socket, true, (int) (fin - maintenant)) < 0)
                return false;
        }
        return true;
    }

    void couper (int socket) noexcept { prise::couper (socket); }

    void preparer (int socket) noexcept { prise::preparer (socket); }
}
