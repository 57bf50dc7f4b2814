#include "cli/EcritureAudio.h"
#include "cli/RaisonSysteme.h"
#include "look/Texte.h"

#include <sndfile.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace velourin
{

/** libsndfile's file operations on the output: writes through FichierSortie,
    seeks on its descriptor (FLAC and MP3 go back to their first bytes at
    the end; a pipe refuses, and they leave those as first written). */
struct EcritureAudio::Flux
{
    FichierSortie& fichier;
    sf_count_t position = 0, taille = 0;
    int erreur = 0;  // errno of the write that failed

    static Flux& de (void* p) { return *static_cast<Flux*> (p); }

    static sf_count_t longueur (void* p)
    {
        struct stat s
        {};
        return ::fstat (de (p).fichier.descripteur(), &s) == 0 && S_ISREG (s.st_mode) ? (sf_count_t) s.st_size : de (p).taille;
    }

    static sf_count_t deplacer (sf_count_t decalage, int depart, void* p)
    {
        auto& f = de (p);
        const auto ou = ::lseek (f.fichier.descripteur(), (off_t) decalage, depart);
        if (ou < 0)
            return -1;
        f.position = (sf_count_t) ou;
        return f.position;
    }

    static sf_count_t lire (void*, sf_count_t, void*) { return 0; }  // written only

    static sf_count_t ecrire (const void* octets, sf_count_t combien, void* p)
    {
        auto& f = de (p);
        if (! f.fichier.ecrire (octets, (size_t) combien))
        {
            f.erreur = errno;
            return 0;
        }
        f.position += combien;
        f.taille = std::max (f.taille, f.position);
        return combien;
    }

    static sf_count_t ou (void* p) { return de (p).position; }
};

namespace
{
    bool parmi (double frequence, std::initializer_list<int> frequences)
    {
        for (const int f : frequences)
            if (frequence == f)
                return true;
        return false;
    }

    int formatSndfile (EcritureAudio::Genre genre, int bits)
    {
        using G = EcritureAudio::Genre;
        const int pcm = bits == 16 ? SF_FORMAT_PCM_16 : bits == 24 ? SF_FORMAT_PCM_24
                                                                   : SF_FORMAT_FLOAT;
        switch (genre)
        {
            case G::flac: return SF_FORMAT_FLAC | pcm;
            case G::aiff: return SF_FORMAT_AIFF | pcm;
            case G::ogg: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
            case G::opus: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
            case G::mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
            case G::wav: break;
        }
        return 0;
    }

    /** The bits written: those asked, else the format's own choice (float where it has one). */
    int bitsDe (EcritureAudio::Genre genre, int bits)
    {
        return bits != 0 ? bits : genre == EcritureAudio::Genre::flac ? 24
                                                                      : 32;
    }
}

EcritureAudio::EcritureAudio() = default;
EcritureAudio::~EcritureAudio() { abandonner(); }

EcritureAudio::Genre EcritureAudio::genreDe (const juce::String& nom)
{
    const auto extension = nom.fromLastOccurrenceOf ("/", false, false).trimCharactersAtStart (".").fromLastOccurrenceOf (".", false, false).toLowerCase();
    if (! nom.fromLastOccurrenceOf ("/", false, false).trimCharactersAtStart (".").containsChar ('.'))
        return Genre::wav;
    if (extension == "flac")
        return Genre::flac;
    if (extension == "aif" || extension == "aiff")
        return Genre::aiff;
    if (extension == "ogg" || extension == "oga")
        return Genre::ogg;
    if (extension == "opus")
        return Genre::opus;
    if (extension == "mp3")
        return Genre::mp3;
    return Genre::wav;
}

const char* EcritureAudio::nomDe (Genre g)
{
    switch (g)
    {
        case Genre::flac: return "FLAC";
        case Genre::aiff: return "AIFF";
        case Genre::ogg: return "Ogg Vorbis";
        case Genre::opus: return "Opus";
        case Genre::mp3: return "MP3";
        case Genre::wav: break;
    }
    return "WAV";
}

bool EcritureAudio::accepte (const juce::String& nom, double frequence, int canaux, int bits, juce::String& erreur)
{
    const auto genre = genreDe (nom);
    const auto format = utf8 (nomDe (genre));
    const auto ailleurs = utf8 (" : ") + nom + utf8 (" ; écris un .wav ou un .flac");
    const auto hz = debruiteur::avecMilliers ((juce::int64) frequence) + " Hz";
    if (genre == Genre::flac && bits == 32)
        erreur = utf8 ("le FLAC n'a pas de flottant (--bits 16 ou 24) : ") + nom;
    else if (genre == Genre::opus && ! parmi (frequence, { 8000, 12000, 16000, 24000, 48000 }))
        erreur = utf8 ("l'Opus ne prend que 8, 12, 16, 24 ou 48 kHz, l'entrée est à ") + hz + ailleurs;
    else if (genre == Genre::mp3 && ! parmi (frequence, { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 }))
        erreur = utf8 ("le MP3 ne prend que de 8 à 48 kHz, l'entrée est à ") + hz + ailleurs;
    else if (genre == Genre::ogg && frequence > 192000.0)
        erreur = utf8 ("l'Ogg Vorbis ne prend pas plus de 192 kHz, l'entrée est à ") + hz + ailleurs;
    else if (genre == Genre::flac && frequence > 655350.0)
        erreur = utf8 ("le FLAC ne prend pas plus de 655 350 Hz, l'entrée est à ") + hz + utf8 (" : ") + nom;
    else if (genre != Genre::wav)
    {
        SF_INFO info {};
        info.samplerate = (int) frequence;
        info.channels = canaux;
        info.format = formatSndfile (genre, bitsDe (genre, bits));
        if (sf_format_check (&info) == 0)
            erreur = format + utf8 (" impossible à écrire ici (") + hz + ", " + juce::String (canaux) + " canaux) : " + nom;
    }
    return erreur.isEmpty();
}

bool EcritureAudio::ouvrir (const juce::String& nom, double frequence, int canaux, int bitsDemandes, juce::int64 longueur,
                            juce::String& erreur)
{
    abandonner();
    genre = genreDe (nom);
    bits = bitsDe (genre, bitsDemandes);
    if (genre == Genre::wav)
        return wav.ouvrir (nom, frequence, canaux, bits, longueur, erreur);

    if (! accepte (nom, frequence, canaux, bitsDemandes, erreur) || ! fichier.ouvrir (nom, erreur))
        return false;

    nbCanaux = canaux;
    attendues = longueur;
    ecrites = 0;
    flux.reset (new Flux { fichier });
    SF_VIRTUAL_IO io { Flux::longueur, Flux::deplacer, Flux::lire, Flux::ecrire, Flux::ou };
    SF_INFO info {};
    info.samplerate = (int) frequence;
    info.channels = canaux;
    info.format = formatSndfile (genre, bits);
    son = sf_open_virtual (&io, SFM_WRITE, &info, flux.get());
    if (son == nullptr)
    {
        const auto pourquoi = flux->erreur != 0 ? raisonSysteme (flux->erreur) : utf8 (nomDe (genre)) + utf8 (" refusé par libsndfile");
        erreur = utf8 ("écriture impossible (") + pourquoi + ") : " + fichier.nomAffiche();
        abandonner();
        return false;
    }

    // Beyond full scale a sample is held there, not wrapped round.
    sf_command (son, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (! sansPerte (genre))
    {
        // A high quality: the recording is cleaned once, and may be edited again.
        if (genre == Genre::mp3)
        {
            int mode = SF_BITRATE_MODE_VARIABLE;
            sf_command (son, SFC_SET_BITRATE_MODE, &mode, sizeof (mode));
        }
        double niveau = 0.3;
        sf_command (son, SFC_SET_COMPRESSION_LEVEL, &niveau, sizeof (niveau));
    }
    return true;
}

bool EcritureAudio::ecrire (const juce::AudioBuffer<float>& source, int debut, int n)
{
    if (son == nullptr)
        return wav.ecrire (source, debut, n);
    if (n <= 0)
        return true;

    const auto echantillon = [&] (int i, int c) { return source.getSample (std::min (c, source.getNumChannels() - 1), debut + i); };
    sf_count_t ecrits = 0;
    if (sansPerte (genre) && bits < 32)
    {
        // The WAV writer's integers: a FLAC or AIFF holds the same samples as the WAV of the same bits.
        entiers.resize ((size_t) n * (size_t) nbCanaux);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < nbCanaux; ++c)
                entiers[(size_t) (i * nbCanaux + c)] = (int) (pleineEchelle (echantillon (i, c)) & (juce::int32) (0xffffffffu << (32 - bits)));
        ecrits = sf_writef_int (son, entiers.data(), n);
    }
    else
    {
        flottants.resize ((size_t) n * (size_t) nbCanaux);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < nbCanaux; ++c)
                flottants[(size_t) (i * nbCanaux + c)] = echantillon (i, c);
        ecrits = sf_writef_float (son, flottants.data(), n);
    }
    ecrites += std::max<sf_count_t> (0, ecrits);
    if (ecrits == n)
        return true;
    errno = flux->erreur != 0 ? flux->erreur : EIO;
    return false;
}

void EcritureAudio::fermer()
{
    if (son != nullptr)
        sf_close (son);
    son = nullptr;
}

bool EcritureAudio::terminer (juce::String& erreur)
{
    if (son == nullptr)
        return wav.terminer (erreur);

    // The codecs write their last pages as they close.
    const auto nom = fichier.nomAffiche();
    sf_write_sync (son);
    fermer();
    if (ecrites != attendues || flux->erreur != 0)
    {
        erreur = utf8 ("écriture impossible (") + (flux->erreur != 0 ? raisonSysteme (flux->erreur) : utf8 ("données incomplètes")) + ") : " + nom;
        fichier.abandonner();
        return false;
    }
    return fichier.terminer (erreur);
}

void EcritureAudio::abandonner()
{
    fermer();
    wav.abandonner();
    fichier.abandonner();
}

}  // namespace velourin
