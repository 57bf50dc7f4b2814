// The link's building blocks: message text, reading of received bodies,
// numbers from the link, ports and framing.

#include "link/Json.h"
#include "link/Port.h"
#include "link/Trame.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#if ! defined(_WIN32)
 #include <sys/socket.h>
 #include <unistd.h>
#endif

using namespace kestrom::reseau;

TEST (LienJSON, ObjetGardeLOrdreEtLeTexteTientSurUneLigne)
{
    const auto m = objet ({ { "type", "mesures" }, { "z", 1 }, { "a", juce::Array<juce::var> { 1.5, "x" } }, { "m", true } });
    EXPECT_EQ (enJSON (m), juce::String (R"({"type": "mesures", "z": 1, "a": [1.5, "x"], "m": true})"));
}

TEST (LienJSON, NonAsciiEnUTF8EtEchappementsGardes)
{
    struct Cas
    {
        const char* texte;
        const char* json;
    };
    const Cas cas[] = {
        { "Voix é", "\"Voix é\"" },
        { "relié 🎙", "\"relié 🎙\"" },  // outside the BMP: a surrogate pair in JUCE's text
        { "a\"b\\c", "\"a\\\"b\\\\c\"" },
        { "tab\tligne\n", "\"tab\\tligne\\n\"" },
        { "\\u00e9", "\"\\\\u00e9\"" },  // a backslash followed by "u00e9" stays text
        { "\x01", "\"\\u0001\"" },
    };
    for (const auto& c : cas)
    {
        const auto texte = enJSON (juce::String::fromUTF8 (c.texte));
        EXPECT_EQ (texte, juce::String::fromUTF8 (c.json)) << c.texte;
        // And it reads back to the same string.
        const auto relu = juce::JSON::parse ("[" + texte + "]");
        EXPECT_EQ (relu[0].toString(), juce::String::fromUTF8 (c.texte)) << c.texte;
    }
}

TEST (LienJSON, CorpsRecusHostiles)
{
    const std::string profond (200000, '[');
    std::string profondObjet;
    for (int i = 0; i < 5000; ++i)
        profondObjet += "{\"a\":";
    std::string limite = "{\"x\":";
    for (int i = 1; i < profondeurMax; ++i) limite += "[";
    for (int i = 1; i < profondeurMax; ++i) limite += "]";
    limite += "}";
    const std::string crochetsDansUneChaine = "{\"type\":\"" + std::string (1000, '[') + "\"}";

    struct Cas
    {
        std::string corps;
        bool objet;
    };
    const Cas cas[] = {
        { R"({"type":"regler","parametre":"mix","valeur":0.5})", true },
        { "[1,2,3]", false },
        { "42", false },
        { "\"texte\"", false },
        { "pas du json", false },
        { "{\"type\":", false },
        { "", false },
        { std::string ("{\"type\":\"a\xff\xfe\"}"), false },  // not UTF-8
        { profond, false },
        { profondObjet, false },
        { limite, true },
        { crochetsDansUneChaine, true },
        { "{\"type\":\"" + std::string (900000, 'x') + "\"}", true },
        { "{\"n\":123456789012345678}", true },
        { "{\"n\":99999999999999999999999}", false },  // would overflow the parser's integer
        { "{\"n\":-1234567890123456789012}", false },
        { "{\"v\":0.30000000000000000000004}", true },    // a long fraction is read as a double
        { "{\"t\":\"99999999999999999999999\"}", true },  // digits in a string are text
        { "{\"v\":2e9997777777}", false },                // would overflow the parser's exponent
        { "{\"v\":1E-2147483649}", false },
        { "{\"v\":1.5e-300}", true },
        { std::string ("{\"v\":-\0\xb6\xb6\xb6\xb6}", 12), false },  // a NUL hides what follows from the UTF-8 check
        { "{\"v\":- 5}", false },
        { "{\"v\":-x}", false },
        { "{\"v\":-5,\"t\":\"a-b\"}", true },
    };
    for (const auto& c : cas)
    {
        const auto v = lireJSON (c.corps.data(), c.corps.size());
        EXPECT_EQ (v.isObject(), c.objet) << c.corps.substr (0, 60);
        if (! c.objet)
        {
            EXPECT_TRUE (v.isVoid());
        }
    }
}

TEST (LienJSON, NombresEtEntiersDuLien)
{
    const auto parse = [] (const char* t) { return juce::JSON::parse (juce::String ("{\"v\":") + t + "}")["v"]; };

    struct Cas
    {
        const char* json;
        bool nombre;
        double valeur;
        bool entier;
    };
    const Cas cas[] = {
        { "18", true, 18.0, true },
        { "0.5", true, 0.5, false },
        { "-3", true, -3.0, true },
        { "true", true, 1.0, true },
        { "\"18\"", true, 18.0, true },  // plain decimal text, as for a request number
        { "\"-4.5\"", true, -4.5, false },
        { "\" 18 \"", true, 18.0, true },
        { "\"0x12\"", false, 0.0, false },
        { "\"18 dB\"", false, 0.0, false },
        { "\"abc\"", false, 0.0, false },
        { "\"\"", false, 0.0, false },
        { "\"1e999\"", false, 0.0, false },
        { "\"nan\"", false, 0.0, false },
        { "1e999", false, 0.0, false },
        { "-1e999", false, 0.0, false },
        { "[1]", false, 0.0, false },
        { "{}", false, 0.0, false },
        { "null", true, 0.0, true },
        { "2147483647", true, 2147483647.0, true },
        { "2147483648", true, 2147483648.0, false },
        { "-2147483649", true, -2147483649.0, false },
        { "1e20", true, 1e20, false },
    };
    for (const auto& c : cas)
    {
        double d = -1.0;
        EXPECT_EQ (lireNombre (parse (c.json), d), c.nombre) << c.json;
        if (c.nombre)
        {
            EXPECT_EQ (d, c.valeur) << c.json;
        }
        int n = -1;
        EXPECT_EQ (lireEntier (parse (c.json), n), c.entier) << c.json;
    }

    double d = 0.0;
    EXPECT_FALSE (lireNombre (std::numeric_limits<double>::quiet_NaN(), d));
    EXPECT_TRUE (lireNombre (juce::var(), d));  // a missing property reads as 0
    EXPECT_EQ (d, 0.0);
}

TEST (LienPort, PremierPortSelonLEnvironnement)
{
    struct Cas
    {
        const char* valeur;
        int port;
    };
    const Cas cas[] = {
        { nullptr, 47860 },
        { "50000", 50000 },
        { "1025", 1025 },
        { "1024", 47860 },
        { "abc", 47860 },
        { "", 47860 },
        { "-5", 47860 },
        { "50000abc", 50000 },
    };
    for (const auto& c : cas)
    {
        EXPECT_EQ (portDepuis (c.valeur), c.port) << (c.valeur != nullptr ? c.valeur : "(absente)");
    }
}

TEST (LienTrame, EnteteEtLimite)
{
    const char corps[] = "{}";
    const auto m = trame::encoder (corps, 2);
    const auto* o = static_cast<const uint8_t*> (m.getData());
    ASSERT_EQ (m.getSize(), 10u);
    EXPECT_EQ (std::string ((const char*) o, 4), "TSEK");  // 0x4B455354 little-endian
    EXPECT_EQ (o[4], 2);
    EXPECT_EQ (o[5], 0);
    EXPECT_EQ (o[6], 0);
    EXPECT_EQ (o[7], 0);
    EXPECT_EQ (trame::lireEntete (o), 2);

    const auto entete = [] (uint32_t magique, uint32_t taille) {
        std::array<uint8_t, 8> e {};
        for (int i = 0; i < 4; ++i)
        {
            e[(size_t) i] = (uint8_t) (magique >> (8 * i));
            e[(size_t) i + 4] = (uint8_t) (taille >> (8 * i));
        }
        return e;
    };

    struct Cas
    {
        uint32_t magique, taille;
        int64_t attendu;
    };
    const Cas cas[] = {
        { trame::magique, 0, 0 },
        { trame::magique, 1u << 20, 1 << 20 },
        { trame::magique, (1u << 20) + 1, -1 },
        { trame::magique, 0x80000000u, -1 },
        { trame::magique, 0xffffffffu, -1 },
        { 0x54534B45u, 2, -1 },  // "KEST" in the wrong byte order
        { 0, 2, -1 },
    };
    for (const auto& c : cas)
    {
        EXPECT_EQ (trame::lireEntete (entete (c.magique, c.taille).data()), c.attendu) << c.taille;
    }
}

#if defined(_WIN32)
namespace
{
    /** Windows has no socketpair: the two ends of a loopback TCP connection,
        readied as the link readies its own. */
    struct Paire
    {
        juce::StreamingSocket ecoute, ici;
        std::unique_ptr<juce::StreamingSocket> la;

        bool ouvrir()
        {
            if (! ecoute.createListener (0, "127.0.0.1") || ! ici.connect ("127.0.0.1", ecoute.getBoundPort(), 1000))
                return false;
            la.reset (ecoute.waitForNextConnection());
            if (la == nullptr)
                return false;
            trame::preparer (ici.getRawSocketHandle());
            return true;
        }
    };
}

TEST (LienTrame, UnPairQuiNeLitPlusNeBloquePasLEnvoi)
{
    Paire paire;
    ASSERT_TRUE (paire.ouvrir());
    const int ici = paire.ici.getRawSocketHandle();

    const std::vector<uint8_t> bloc (1 << 16, 0x20);
    bool refuse = false;
    for (int i = 0; i < 1000 && ! refuse; ++i)
        refuse = ! trame::ecrire (ici, bloc.data(), bloc.size(), 50);
    EXPECT_TRUE (refuse);

    // A peer closed with data unread resets the connection: writes fail from
    // then on (TCP learns it from the peer, not at once as a local pair does).
    paire.la.reset();
    bool echoue = false;
    for (int i = 0; i < 40 && ! echoue; ++i)
        echoue = ! trame::ecrire (ici, bloc.data(), 16, 50);
    EXPECT_TRUE (echoue);
}
#else
TEST (LienTrame, UnPairQuiNeLitPlusNeBloquePasLEnvoi)
{
    int paire[2];
    ASSERT_EQ (socketpair (AF_UNIX, SOCK_STREAM, 0, paire), 0);

    // Nobody reads paire[1]: once the buffers are full the write gives up.
    const std::vector<uint8_t> bloc (1 << 16, 0x20);
    bool refuse = false;
    for (int i = 0; i < 1000 && ! refuse; ++i)
        refuse = ! trame::ecrire (paire[0], bloc.data(), bloc.size(), 50);
    EXPECT_TRUE (refuse);

    // A closed peer gives an error, not SIGPIPE.
    ::close (paire[1]);
    EXPECT_FALSE (trame::ecrire (paire[0], bloc.data(), 16, 50));
    ::close (paire[0]);
}
#endif
