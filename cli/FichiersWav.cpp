#include "cli/FichiersWav.h"
#include "cli/RaisonSysteme.h"
#include "look/Texte.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velourin
{

namespace
{
    // Both bounds are accepted.
    constexpr double frequenceMin = 8000.0, frequenceMax = 768000.0;

    /** What the RIFF chunks say, read with every length checked against the file. */
    struct Format
    {
        bool trouve = false;  // a "fmt " chunk
        int code = 0;         // 1 PCM, 3 float (the extensible sub-format's when there is one)
        int canaux = 0, octetsParTrame = 0, bits = 0;
        juce::uint32 frequence = 0;
        juce::int64 debutDonnees = -1, longueurDonnees = 0;
        bool longueurInconnue = false;  // written while streaming: the data runs to the end of the file
        bool contradictoire = false;    // two "fmt " chunks before the data that disagree
    };

    Format lireFormat (juce::InputStream& flux)
    {
        Format f;
        char entete[12];
        if (flux.read (entete, 12) != 12 || std::memcmp (entete + 8, "WAVE", 4) != 0)
            return f;
        const bool rf64 = std::memcmp (entete, "RF64", 4) == 0;
        if (! rf64 && std::memcmp (entete, "RIFF", 4) != 0)
            return f;

        juce::uint32 tailleRiff;
        std::memcpy (&tailleRiff, entete + 4, 4);  // little-endian host
        const auto taille = flux.getTotalLength();
        juce::int64 longueurDs64 = -1;
        for (juce::int64 position = 12; position + 8 <= taille;)
        {
            char id[4];
            if (! flux.setPosition (position) || flux.read (id, 4) != 4)
                break;
            auto longueur = (juce::int64) (juce::uint32) flux.readInt();

            if (std::memcmp (id, "ds64", 4) == 0 && longueur >= 28)
            {
                flux.readInt64();
                longueurDs64 = flux.readInt64();
            }
            else if (std::memcmp (id, "fmt ", 4) == 0 && longueur >= 16)
            {
                const auto precedent = f;
                f.code = (juce::uint16) flux.readShort();
                f.canaux = (juce::uint16) flux.readShort();
                f.frequence = (juce::uint32) flux.readInt();
                flux.readInt();
                f.octetsParTrame = (juce::uint16) flux.readShort();
                f.bits = (juce::uint16) flux.readShort();
                if (f.code == 0xfffe && longueur >= 40)
                {
                    flux.readShort();
                    flux.readShort();
                    flux.readInt();
                    f.code = (juce::uint16) flux.readShort();  // the sub-format GUID's first field
                }
                // clang-format off
                if (precedent.trouve && (precedent.code != f.code || precedent.canaux != f.canaux || precedent.frequence != f.frequence
                                         || precedent.octetsParTrame != f.octetsParTrame || precedent.bits != f.bits))
                    // clang-format on
                    f.contradictoire = true;
                f.trouve = true;
            }
            else if (std::memcmp (id, "data", 4) == 0)
            {
                f.debutDonnees = position + 8;
                // A writer into a pipe cannot go back to fill in the sizes:
                // it leaves 0xFFFFFFFF, or 0 in both the RIFF and data sizes.
                const bool tailleRiffInconnue = tailleRiff == 0 || tailleRiff == 0xffffffffu;
                if (rf64 && longueur == 0xffffffffLL && longueurDs64 > 0)
                    longueur = longueurDs64;
                else if (longueur == 0xffffffffLL || (longueur == 0 && tailleRiffInconnue && taille > f.debutDonnees))
                {
                    f.longueurInconnue = true;
                    longueur = taille - f.debutDonnees;
                }
                f.longueurDonnees = longueur;
                if (f.trouve)
                    break;
            }
            position += 8 + longueur + (longueur & 1);
        }
        return f;
    }

    /** The compressed encodings met in WAV files, by their format code. */
    const char* nomCompression (int code)
    {
        switch (code)
        {
            case 0x0002: return "ADPCM Microsoft";
            case 0x0006: return "A-law";
            case 0x0007: return "µ-law";
            case 0x0011: return "ADPCM IMA";
            case 0x0014: return "ADPCM G.723";
            case 0x0031: return "GSM 6.10";
            case 0x0040: return "ADPCM G.721";
            case 0x0050: return "MPEG";
            case 0x0055: return "MP3";
            case 0x0064: return "ADPCM G.726";
            default: return nullptr;
        }
    }

    /** A WAV header for `octets` bytes of data: RIFF, or RF64 when the data passes 4 GiB. */
    juce::MemoryBlock enteteWav (int code, double frequence, int canaux, int bits, juce::int64 octets)
    {
        const int octetsParTrame = canaux * bits / 8;
        const auto donnees = (juce::uint64) octets;
        // The pad byte counts in the RIFF size but not in the data size, and EcritureWav::terminer
        // must write it. Three mono 24-bit frames make 9 bytes of data, 1 of padding and a RIFF
        // size of 36 + 9 + 1 = 46.
        const auto bourrage = donnees & 1;
        // The sum is the RIFF size field: 4 for "WAVE", 24 for the "fmt " chunk, 8 for the data
        // chunk's header, then the data. Plain RIFF thus holds at most 4294967258 bytes of data.
        const bool rf64 = 4 + 24 + 8 + donnees + bourrage > 0xffffffffULL;

        juce::MemoryOutputStream e;
        if (rf64)
        {
            e.write ("RF64", 4);
            e.writeInt (-1);
            e.write ("WAVE", 4);
            e.write ("ds64", 4);
            e.writeInt (28);
            // The extra 36 is the "ds64" chunk itself: 8 bytes of header and 28 of content.
            e.writeInt64 ((juce::int64) (4 + 36 + 24 + 8 + donnees + bourrage));
            e.writeInt64 ((juce::int64) donnees);
            // Counted in frames, not in single samples.
            e.writeInt64 (octetsParTrame > 0 ? octets / octetsParTrame : 0);
            e.writeInt (0);
        }
        else
        {
            e.write ("RIFF", 4);
            e.writeInt ((int) (juce::uint32) (4 + 24 + 8 + donnees + bourrage));
            e.write ("WAVE", 4);
        }
        e.write ("fmt ", 4);
        e.writeInt (16);
        e.writeShort ((short) code);
        e.writeShort ((short) canaux);
        e.writeInt ((int) frequence);
        // Bytes per second: 16-bit stereo at 44100 Hz gives 4 * 44100 = 176400. The product is
        // made in 64 bits, then cut to the field.
        e.writeInt ((int) (octetsParTrame * (juce::int64) frequence));
        e.writeShort ((short) octetsParTrame);
        e.writeShort ((short) bits);
        e.write ("data", 4);
        e.writeInt (rf64 ? -1 : (int) (juce::uint32) donnees);
        return e.getMemoryBlock();
    }

    /** The samples of a WAV file behind a header of our own, for the
        framework's reader: it then sees only the format our chunk walk
        found and the bytes the file really holds. Left to walk the file
        itself, it trusts every chunk's length (a "cue " chunk claiming 2 GB
        in a 132-byte file is allocated and looped over for minutes) and may
        read another format than ours. */
    class VueDonnees : public juce::InputStream
    {
    public:
        // Takes ownership of the source. The caller must pass a number of bytes that the source
        // really holds from `debut` on, because getTotalLength promises them to the reader.
        VueDonnees (std::unique_ptr<juce::InputStream> s, juce::MemoryBlock e, juce::int64 debut, juce::int64 octets)
            : source (std::move (s)), entete (std::move (e)), debutDonnees (debut), octetsDonnees (octets)
        {
        }

        juce::int64 getTotalLength() override { return (juce::int64) entete.getSize() + octetsDonnees; }
        bool isExhausted() override { return position >= getTotalLength(); }
        juce::int64 getPosition() override { return position; }

        bool setPosition (juce::int64 p) override
        {
            // An out-of-range position is clamped instead of refused, so the reads that follow
            // stay within the header and the samples.
            position = juce::jlimit<juce::int64> (0, getTotalLength(), p);
            return true;
        }

        int read (void* destination, int voulus) override
        {
            auto* dest = static_cast<char*> (destination);
            int lus = 0;
            const auto tailleEntete = (juce::int64) entete.getSize();
            if (position < tailleEntete && voulus > 0)
            {
                // A read may straddle the header and the samples: with a 44-byte header, 10 bytes
                // asked at position 40 take 4 here and 6 from the source below.
                const int n = (int) std::min<juce::int64> (voulus, tailleEntete - position);
                std::memcpy (dest, static_cast<const char*> (entete.getData()) + position, (size_t) n);
                position += n;
                lus += n;
            }

            const auto restants = std::min<juce::int64> (voulus - lus, getTotalLength() - position);
            if (restants > 0)
            {
                // Position 44 behind a 44-byte header is the first data byte, at debutDonnees in
                // the source.
                const auto depuis = debutDonnees + position - tailleEntete;
                // Seeks only when the source is elsewhere, so sequential reads go straight on.
                if (source->getPosition() != depuis && ! source->setPosition (depuis))
                    return lus;
                // A negative result counts as nothing read, so the position never moves back and
                // the caller sees a short read.
                const int n = std::max (0, source->read (dest + lus, (int) restants));
                position += n;
                lus += n;
            }
            return lus;
        }

    private:
        std::unique_ptr<juce::InputStream> source;
        juce::MemoryBlock entete;
        juce::int64 debutDonnees, octetsDonnees;
        juce::int64 position = 0;
    };
}

//==============================================================================
namespace
{
    /** The file opened for reading. Opened once by hand first: the
        framework's stream says why only in English. */
    std::unique_ptr<juce::FileInputStream> ouvrirFlux (const juce::File& fichier, juce::String& erreur)
    {
        const auto nom = fichier.getFullPathName();
        if (! fichier.existsAsFile())
        {
            erreur = (fichier.exists() ? "pas un fichier ordinaire : " : "fichier introuvable : ") + nom;
            return nullptr;
        }

        const int essai = ::open (nom.toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (essai < 0)
        {
            erreur = "lecture impossible (" + raisonSysteme (errno) + ") : " + nom;
            return nullptr;
        }
        ::close (essai);

        auto entree = std::make_unique<juce::FileInputStream> (fichier);
        if (entree->failedToOpen())
        {
            erreur = "lecture impossible : " + nom;
            return nullptr;
        }
        return entree;
    }

    /** How the samples are stored. They sit left-justified in their
        containers: a 12-bit sample is read as the 16-bit word that holds it. */
    struct Encodage
    {
        int conteneur = 0;     ///< bytes per sample
        bool pcm = false;      ///< integer PCM we read
        bool virgule = false;  ///< float we read
    };

    Encodage encodageDe (const Format& f)
    {
        Encodage e;
        e.conteneur = f.octetsParTrame / f.canaux;
        e.pcm = f.code == 1 && f.bits >= 8 && f.bits <= 32 && e.conteneur >= (f.bits + 7) / 8 && e.conteneur <= 4
                && f.octetsParTrame == e.conteneur * f.canaux;
        e.virgule = f.code == 3 && (f.bits == 32 || f.bits == 64) && f.octetsParTrame == f.bits / 8 * f.canaux;
        return e;
    }

    /** Why a file of this format is not read; empty when it is. */
    juce::String refusDe (const Format& f, const juce::File& fichier)
    {
        const auto nom = fichier.getFullPathName();
        if (! f.trouve || f.debutDonnees < 0)
            return "pas un fichier WAV lisible : " + nom;
        if (f.contradictoire)
            return utf8 ("en-têtes WAV contradictoires : ") + nom;

        if (f.canaux < 1 || f.canaux > 2)
            return juce::String (f.canaux) + " canaux dans " + fichier.getFileName()
                   + utf8 (" : seuls le mono et la stéréo sont traités");

        // The engine sizes its buffers from the rate: an absurd one would ask for gigabytes.
        if (! (f.frequence >= frequenceMin && f.frequence <= frequenceMax))
            return utf8 ("fréquence non prise en charge (") + juce::String ((juce::int64) f.frequence)
                   + utf8 (" Hz ; de 8000 à 768000 Hz) : ") + nom;

        const auto e = encodageDe (f);
        if (e.pcm || e.virgule)
            return {};
        return f.code == 3   ? utf8 ("WAV flottant ") + juce::String (f.bits) + utf8 (" bits non pris en charge : ") + nom
               : f.code == 1 ? utf8 ("WAV de ") + juce::String (f.bits) + utf8 (" bits sur ") + juce::String (e.conteneur * 8)
                                   + utf8 (" non pris en charge : ") + nom
               : nomCompression (f.code) != nullptr
                   ? utf8 ("WAV compressé en ") + utf8 (nomCompression (f.code))
                         + utf8 (" non pris en charge (seuls le PCM et le flottant sont lus) : ") + nom
                   : utf8 ("format WAV non pris en charge (code ") + juce::String (f.code) + ") : " + nom;
    }
}

bool LectureWav::ouvrir (const juce::File& fichier, juce::String& erreur)
{
    const auto nom = fichier.getFullPathName();
    auto entree = ouvrirFlux (fichier, erreur);
    if (entree == nullptr)
        return false;

    const auto f = lireFormat (*entree);
    const auto refus = refusDe (f, fichier);
    if (refus.isNotEmpty())
    {
        erreur = refus;
        return false;
    }

    const auto [conteneur, pcm, virgule] = encodageDe (f);
    frequence = (double) f.frequence;
    nbCanaux = f.canaux;
    octetsParTrame = f.octetsParTrame;
    octetsParEchantillon = conteneur;
    flottant = virgule;
    debutDonnees = f.debutDonnees;

    // What the file can hold, whatever its header claims.
    const auto presents = std::max<juce::int64> (0, entree->getTotalLength() - f.debutDonnees) / f.octetsParTrame;
    const auto annonces = f.longueurInconnue ? presents : f.longueurDonnees / f.octetsParTrame;
    longueur = std::min (presents, annonces);
    if (annonces > presents)
        avertissement = utf8 ("fichier tronqué, lu jusqu'où il va (") + juce::String (presents) + utf8 (" échantillons sur ")
                        + juce::String (annonces) + utf8 (" annoncés) : ") + nom;

    // The framework reads what it knows; our own reading does the rest
    // (64-bit float, samples narrower than their containers).
    const bool connu = (virgule && f.bits == 32) || (pcm && f.bits == conteneur * 8);
    if (connu)
    {
        // Buffered: the file is read a block at a time, a system call each otherwise.
        auto vue = std::make_unique<VueDonnees> (std::make_unique<juce::BufferedInputStream> (entree.release(), 1 << 16, true),
                                                 enteteWav (f.code, f.frequence, f.canaux, f.bits, longueur * f.octetsParTrame),
                                                 f.debutDonnees, longueur * f.octetsParTrame);
        juce::WavAudioFormat wav;
        lecteur.reset (wav.createReaderFor (vue.release(), true));
        if (lecteur == nullptr)
        {
            erreur = "pas un fichier WAV lisible : " + nom;
            return false;
        }
    }
    else
    {
        flux = std::move (entree);
    }
    return true;
}

bool LectureWav::lire (juce::AudioBuffer<float>& dest, juce::int64 debut, int n)
{
    const int disponibles = (int) std::clamp<juce::int64> (longueur - debut, 0, n);
    for (int c = 0; c < dest.getNumChannels(); ++c)
        dest.clear (c, disponibles, n - disponibles);
    if (disponibles == 0)
        return true;

    if (lecteur != nullptr)
        return lecteur->read (&dest, 0, disponibles, debut, true, nbCanaux > 1);

    const auto taille = (size_t) disponibles * (size_t) octetsParTrame;
    octets.resize (taille);
    if (! flux->setPosition (debutDonnees + debut * octetsParTrame) || flux->read (octets.data(), (int) taille) != (int) taille)
        return false;

    const auto* p = reinterpret_cast<const unsigned char*> (octets.data());
    const int canauxDest = std::min (dest.getNumChannels(), nbCanaux);
    for (int i = 0; i < disponibles; ++i)
        for (int c = 0; c < nbCanaux; ++c, p += octetsParEchantillon)
        {
            float v;
            if (flottant)
            {
                double d;
                std::memcpy (&d, p, 8);  // little-endian host
                v = (float) d;
            }
            else
            {
                // The container as a left-justified 32-bit word, scaled as the framework scales its integers.
                juce::uint32 mot = 0;
                for (int b = 0; b < octetsParEchantillon; ++b)
                    mot |= (juce::uint32) p[b] << (8 * (4 - octetsParEchantillon + b));
                if (octetsParEchantillon == 1)
                    mot ^= 0x80000000u;  // 8-bit WAV is unsigned
                v = (float) (juce::int32) mot * (1.0f / (float) 0x7fffffff);
            }
            if (c < canauxDest)
                dest.setSample (c, i, v);
        }
    return true;
}

//==============================================================================
juce::MemoryBlock EcritureWav::entete (double frequence, int canaux, int bitsSortie, juce::int64 longueur)
{
    // 32 bits means float (code 3), other widths integer PCM (code 1). The length is in frames:
    // 1000 stereo frames at 24 bits make 6000 bytes.
    return enteteWav (bitsSortie == 32 ? 3 : 1, frequence, canaux, bitsSortie, longueur * (canaux * bitsSortie / 8));
}

bool EcritureWav::ouvrir (const juce::String& nom, double frequence, int canaux, int bitsSortie, juce::int64 longueur,
                          juce::String& erreur)
{
    bits = bitsSortie;
    nbCanaux = canaux;
    attendues = longueur;
    ecrites = 0;
    tampon.clear();
    if (! fichier.ouvrir (nom, erreur))
        return false;

    const auto e = entete (frequence, canaux, bitsSortie, longueur);
    if (! fichier.ecrire (e.getData(), e.getSize()))
    {
        erreur = utf8 ("écriture impossible (") + raisonSysteme (errno) + ") : " + fichier.nomAffiche();
        fichier.abandonner();
        return false;
    }
    return true;
}

bool EcritureWav::ecrire (const juce::AudioBuffer<float>& source, int debut, int n)
{
    if (n <= 0)
        return true;

    const int octets = bits / 8;
    const auto deja = tampon.size();
    tampon.resize (deja + (size_t) n * (size_t) nbCanaux * (size_t) octets);
    auto* p = tampon.data() + deja;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < nbCanaux; ++c)
        {
            const float v = source.getSample (std::min (c, source.getNumChannels() - 1), debut + i);
            if (bits == 32)
            {
                std::memcpy (p, &v, 4);
                p += 4;
                continue;
            }
            const auto mot = (juce::uint32) (pleineEchelle (v) >> (32 - bits));
            for (int b = 0; b < octets; ++b)
                *p++ = (char) ((mot >> (8 * b)) & 0xff);
        }

    ecrites += n;
    return tampon.size() < tailleTampon || vider();
}

bool EcritureWav::vider()
{
    const bool ok = fichier.ecrire (tampon.data(), tampon.size());
    // Emptied even after a failure, so a lost block is not sent again. With nothing waiting, the
    // call just writes zero bytes.
    tampon.clear();
    return ok;
}

bool EcritureWav::terminer (juce::String& erreur)
{
    const auto echec = [&] (const juce::String& pourquoi) {
        erreur = utf8 ("écriture impossible (") + pourquoi + ") : " + fichier.nomAffiche();
        fichier.abandonner();
        return false;
    };

    if (ecrites != attendues)
        return echec (utf8 ("données incomplètes"));
    if (! vider())
        return echec (raisonSysteme (errno));
    if ((ecrites * nbCanaux * (bits / 8)) % 2 != 0 && ! fichier.ecrire ("", 1))
        return echec (raisonSysteme (errno));
    return fichier.terminer (erreur);
}

}  // namespace velourin
