#include "cli/LectureAudio.h"
#include "look/Texte.h"

#include <sndfile.h>

#include <cstring>
#include <optional>
#include <fcntl.h>
#include <unistd.h>

namespace velourin
{

namespace
{
    constexpr double frequenceMin = 8000.0, frequenceMax = 768000.0;

    /** How to read a file anyway: ffmpeg decodes it into the pipe that "-" reads. */
    juce::String conversion (const juce::File& fichier)
    {
        // Standard input's copy has no name of its own to give.
        const auto nom = fichier.getFullPathName().startsWith ("/proc/") ? utf8 ("ENTRÉE") : fichier.getFileName().quoted ('\'');
        return utf8 (" ; convertis-le d'abord, par exemple : ffmpeg -i ") + nom
               + utf8 (" -f wav - | velourin - sortie.wav");
    }

    /** The first bytes of the file, for its signature; nothing when it cannot be read. */
    std::optional<std::string> debutDe (const juce::File& fichier)
    {
        const int fd = fichier.existsAsFile() ? ::open (fichier.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC) : -1;
        if (fd < 0)
            return std::nullopt;
        char octets[64] = {};
        const auto n = ::read (fd, octets, sizeof (octets));
        ::close (fd);
        return n >= 0 ? std::optional<std::string> (std::string (octets, (size_t) n)) : std::nullopt;
    }

    bool estWav (const std::string& d)
    {
        return d.size() >= 12 && (d.compare (0, 4, "RIFF") == 0 || d.compare (0, 4, "RF64") == 0) && d.compare (8, 4, "WAVE") == 0;
    }

    /** The containers met among recordings that libsndfile does not read, by their signature; nullptr for another. */
    const char* conteneurIlLisible (const std::string& d)
    {
        const auto a = [&d] (size_t ou, const char* signature) { return d.size() >= ou + std::strlen (signature) && d.compare (ou, std::strlen (signature), signature) == 0; };
        if (a (4, "ftypM4A") || a (4, "ftypM4B") || a (4, "ftypmp42") || a (4, "ftypisom") || a (4, "ftypiso") || a (4, "ftypdash"))
            return "MP4/M4A (AAC)";
        if (a (4, "ftypqt"))
            return "QuickTime (MOV)";
        if (a (4, "ftyp3g"))
            return "3GP";
        if (a (4, "ftyp"))
            return "MP4";
        if (a (0, "\x1a\x45\xdf\xa3"))
            return "Matroska/WebM";
        if (a (0, "RIFF") && a (8, "AVI "))
            return "AVI";
        if (a (0, "\x30\x26\xb2\x75\x8e\x66\xcf\x11"))
            return "WMA/ASF";
        if (a (0, "FLV"))
            return "FLV";
        if (a (0, "#!AMR"))
            return "AMR";
        if (a (0, "ADIF") || (d.size() >= 2 && (unsigned char) d[0] == 0xff && ((unsigned char) d[1] & 0xf6) == 0xf0))
            return "AAC";
        if (d.size() >= 189 && d[0] == 0x47 && d[188] == 0x47)
            return "MPEG-TS";
        return nullptr;
    }
}

LectureAudio::~LectureAudio()
{
    if (son != nullptr)
        sf_close (son);
}

bool LectureAudio::ouvrir (const juce::File& fichier, juce::String& erreur)
{
    const auto debut = debutDe (fichier);

    // A file we cannot open is said by the WAV reader, which says why.
    if (! debut || estWav (*debut))
    {
        if (! wav.ouvrir (fichier, erreur))
            return false;
        frequence = wav.frequence;
        nbCanaux = wav.nbCanaux;
        longueur = wav.longueur;
        avertissement = wav.avertissement;
        return true;
    }

    if (const auto* nom = conteneurIlLisible (*debut))
    {
        erreur = utf8 ("fichier ") + utf8 (nom) + utf8 (" non pris en charge : ") + fichier.getFullPathName() + conversion (fichier);
        return false;
    }
    return ouvrirAutre (fichier, erreur);
}

bool LectureAudio::ouvrirAutre (const juce::File& fichier, juce::String& erreur)
{
    const auto nom = fichier.getFullPathName();
    SF_INFO info {};
    son = fichier.getSize() > 0 ? sf_open (nom.toRawUTF8(), SFM_READ, &info) : nullptr;
    if (son == nullptr)
    {
        erreur = fichier.getSize() == 0 || sf_error (nullptr) == SF_ERR_UNRECOGNISED_FORMAT
                     ? utf8 ("pas un fichier audio lisible (WAV, AIFF, FLAC, Ogg Vorbis, Opus ou MP3) : ") + nom + conversion (fichier)
                     : utf8 ("fichier audio abîmé, illisible : ") + nom;
        return false;
    }

    if (info.channels < 1 || info.channels > 2)
        erreur = juce::String (info.channels) + " canaux dans " + fichier.getFileName() + utf8 (" : seuls le mono et la stéréo sont traités");
    else if (! (info.samplerate >= frequenceMin && info.samplerate <= frequenceMax))
        erreur = utf8 ("fréquence non prise en charge (") + juce::String (info.samplerate) + utf8 (" Hz ; de 8000 à 768000 Hz) : ") + nom;
    else if (info.frames < 0 || info.frames >= SF_COUNT_MAX / 4 || info.seekable == 0)
        erreur = utf8 ("longueur du fichier inconnue : ") + nom + conversion (fichier);
    if (erreur.isNotEmpty())
    {
        sf_close (son);
        son = nullptr;
        return false;
    }

    frequence = info.samplerate;
    nbCanaux = info.channels;
    longueur = info.frames;
    position = 0;
    return true;
}

bool LectureAudio::lire (juce::AudioBuffer<float>& dest, juce::int64 debut, int n)
{
    if (son == nullptr)
        return wav.lire (dest, debut, n);

    const int disponibles = (int) std::clamp<juce::int64> (longueur - debut, 0, n);
    for (int c = 0; c < dest.getNumChannels(); ++c)
        dest.clear (c, disponibles, n - disponibles);
    if (disponibles == 0)
        return true;

    if (debut != position)
    {
        if (sf_seek (son, debut, SEEK_SET) != debut)
            return false;
        position = debut;
    }

    entrelace.resize ((size_t) disponibles * (size_t) nbCanaux);
    const auto lus = (int) std::max<sf_count_t> (0, sf_readf_float (son, entrelace.data(), disponibles));
    position += lus;
    // A decoder that ends before the length it announced: silence to the end, as past it.
    std::fill (entrelace.begin() + (std::ptrdiff_t) lus * nbCanaux, entrelace.end(), 0.0f);

    const int canauxDest = std::min (dest.getNumChannels(), nbCanaux);
    for (int c = 0; c < canauxDest; ++c)
    {
        auto* d = dest.getWritePointer (c);
        for (int i = 0; i < disponibles; ++i)
            d[i] = entrelace[(size_t) (i * nbCanaux + c)];
    }
    return true;
}

}  // namespace velourin
