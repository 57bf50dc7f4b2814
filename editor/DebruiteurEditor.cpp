#include "editor/DebruiteurEditor.h"
#include "editor/Bouton.h"
#include "editor/BoutonApprendre.h"
#include "editor/BoutonAuto.h"
#include "editor/Ecran.h"
#include "editor/Interrupteur.h"
#include "editor/Libelles.h"
#include "editor/Raccords.h"
#include "editor/Selecteur.h"
#include "look/Fond.h"
#include "look/Texte.h"
#include "look/Logo.h"
#include "look/Palettes.h"
#include "look/Polices.h"
#include "look/Signe.h"
#include "look/Suivi.h"

#include "Decor.h"

namespace
{
    namespace textes
    {
        const char* const ecran = "À gauche, le spectre en direct : en gris le son qui arrive, en vert ce qui en reste, et entre les deux, en vert plein, CE QUE VELOURIN RETIRE. La ligne pointillée claire : le bruit de fond (appris avec LEARN, ou suivi tout seul avec ADAPTIVE). À droite, les 3 dernières secondes : le niveau avant (gris) et après (vert) — entre les phrases, le bruit doit descendre de Reduction.";
        const char* const reduction = "Reduction : de combien le bruit de fond descend, au plus (en dB). 12 dB : le bruit est quatre fois plus bas. Le bruit qui reste est le même, en plus discret — jamais de trous ni de gazouillis.";
        const char* const sensibilite = "Sensitivity : où passe la limite entre le bruit et ta voix. Plus haut : plus de bruit enlevé, mais les passages très doux de la voix (fins de notes, souffle) risquent d'être touchés. 5 = le bruit tel qu'il est mesuré.";
        const char* const lissage = "Smoothing : plus haut, le traitement est plus calme dans le temps (aucun gazouillis, fins de phrases plus douces) ; plus bas, il réagit plus vite.";
        const char* const harmoniques = "Harmonics : combien d'harmoniques du ronflement sont filtrées (50, 100, 150 Hz…). Ne sert que si Hum est sur 50 ou 60 Hz.";
        const char* const mix = "Mix : le mélange avec le son d'origine. DRY = sans Velourin, WET = tout traité.";
        const char* const sortie = "Output : le volume de sortie.";
        const char* const ronflement = "Hum : enlève le ronflement électrique (le « bzzz » d'un câble ou d'une prise) avec des filtres très étroits sur ses harmoniques. 50 Hz en Europe et en Algérie, 60 Hz en Amérique du Nord. Laisse sur Off s'il n'y en a pas.";
        const char* const adaptatif = "Adaptive : Velourin trouve et suit le bruit de fond tout seul (il lui faut 1 à 2 secondes au départ). Éteint : il utilise le bruit appris avec LEARN, sans jamais changer.";
        const char* const ecoute = "Listen : tu n'entends plus que ce qui est retiré (le bruit, le ronflement). On ne doit y entendre AUCUN morceau de voix : sinon, baisse Sensitivity ou Reduction. Pense à l'éteindre ensuite !";
        const char* const apprendre = "Learn : lance la lecture sur un passage SANS voix (juste le bruit de la pièce), clique, attends 1 ou 2 secondes, puis reclique : Velourin a appris ce bruit (gardé dans le projet). Avec Adaptive éteint, c'est lui qui sert.";
        const char* const boutonAuto = "Auto : lance la lecture et clique. Il écoute ta piste 6 secondes, puis règle les boutons d'après le son. Clique encore pour revenir aux réglages d'avant.";
    }

    juce::String uneDecimale (double v) { return debruiteur::avecVirgule (v, 1); }
    juce::String entier (double v) { return juce::String (juce::roundToInt (v)); }

    /** A knob's value as it prints it: the host's form of the number, a comma
        for the decimal point, then the unit. */
    std::function<juce::String (double)> texteValeurDe (const DescriptionParametre& d)
    {
        const juce::String unite = *d.unite != '\0' ? " " + juce::String (d.unite) : juce::String();
        switch (d.texte)
        {
            case TexteValeur::uneDecimale: return [unite] (double v) { return uneDecimale (v) + unite; };
            case TexteValeur::signeUneDecimale: return [unite] (double v) { return signe (v, 1) + unite; };
            case TexteValeur::entier:
            case TexteValeur::parDefaut: break;
        }
        return [unite] (double v) { return entier (v) + unite; };
    }
}

DebruiteurEditor::DebruiteurEditor (DebruiteurProcessor& p) : DebruiteurEditor (std::make_unique<Raccords> (p)) {}

DebruiteurEditor::DebruiteurEditor (std::unique_ptr<Raccords> r) : juce::AudioProcessorEditor (r->hote()), raccords (std::move (r))
{
    using B = Bouton;
    auto& parametres = raccords->parametres();

    infobulles = std::make_unique<juce::TooltipWindow> (this, 500);
    suivi = std::make_unique<kestrom::theme::Suivi> ([this] (bool) { appliquerTheme(); });
    paletteActuelle = &CLAIR;

    ecran = std::make_unique<Ecran> (*raccords);
    ecran->setTooltip (utf8 (textes::ecran));
    addAndMakeVisible (*ecran);

    const auto bouton = [&parametres] (const char* id, bool grand, B::Couleur couleur, const char* sousTitre) {
        const auto& d = libelles::rangee (id);
        return std::make_unique<B> (parametres, d, grand, couleur, texteValeurDe (d), sousTitre);
    };
    reduction = bouton ("reduction", true, B::vert, "de combien le bruit descend");
    sensibilite = bouton ("sensibilite", false, B::vert, nullptr);
    lissage = bouton ("lissage", false, B::vert, nullptr);
    harmoniques = bouton ("harmoniques", false, B::vert, nullptr);
    mix = bouton ("mix", false, B::vert, nullptr);
    mix->nommerBornes ("DRY", "WET");
    sortie = bouton ("sortie", false, B::neutre, nullptr);
    const std::pair<Bouton*, const char*> boutons[] = {
        // clang-format off
        { reduction.get(), textes::reduction }, { sensibilite.get(), textes::sensibilite }, { lissage.get(), textes::lissage },
        { harmoniques.get(), textes::harmoniques }, { mix.get(), textes::mix }, { sortie.get(), textes::sortie } };
    // clang-format on
    for (auto [b, aide] : boutons)
    {
        b->setTooltip (utf8 (aide));
        addAndMakeVisible (*b);
    }

    const auto interrupteur = [&parametres] (const char* id, const char* sousTitre) {
        return std::make_unique<Interrupteur> (*parametres.getParameter (id), libelles::titre (libelles::rangee (id)), sousTitre);
    };
    ronflement = std::make_unique<Selecteur> (*parametres.getParameter ("ronflement"), libelles::titre (libelles::rangee ("ronflement")),
                                              libelles::choixRonflement(), "le ronflement électrique");
    adaptatif = interrupteur ("adaptatif", "suit le bruit tout seul");
    ecoute = interrupteur ("ecoute", "écouter ce qui est retiré");
    apprendre = std::make_unique<BoutonApprendre> (*raccords);
    ronflement->setTooltip (utf8 (textes::ronflement));
    adaptatif->setTooltip (utf8 (textes::adaptatif));
    ecoute->setTooltip (utf8 (textes::ecoute));
    apprendre->setTooltip (utf8 (textes::apprendre));
    for (juce::Component* c : { (juce::Component*) ronflement.get(), (juce::Component*) adaptatif.get(),
                                (juce::Component*) ecoute.get(), (juce::Component*) apprendre.get() })
        addAndMakeVisible (*c);

    boutonAuto = std::make_unique<BoutonAuto> (*raccords);
    boutonAuto->setTooltip (utf8 (textes::boutonAuto));
    boutonAuto->majEtat();
    boutonAuto->surClic = [this] { repaint (zoneStatut); };
    addAndMakeVisible (*boutonAuto);

    fond = std::make_unique<kestrom::decor::Fond> (decorclair::decor_jpg, (size_t) decorclair::decor_jpgSize);

    setSize (980, 624);

    actualiserStatut();
    appliquerTheme();
    startTimer (33);
}

DebruiteurEditor::~DebruiteurEditor()
{
    // First, because a tick dereferences the children and suivi, which are about to go.
    stopTimer();
    // The tooltip window is detached from lookInfobulles before either is destroyed; JUCE expects
    // no component to be using a LookAndFeel when it dies.
    if (infobulles != nullptr)
        infobulles->setLookAndFeel (nullptr);
    fond.reset();
    suivi.reset();
    infobulles.reset();
}

void DebruiteurEditor::appliquerTheme()
{
    // The window is drawn in the light palette whatever the OS appearance; a
    // change only re-applies it.
    paletteActuelle = &CLAIR;
    // Tooltips take their colours from a LookAndFeel of their own, so the palette has to be copied
    // into it each time it is applied.
    const auto& P = palette();
    lookInfobulles.setColour (juce::TooltipWindow::backgroundColourId, P[1]);
    lookInfobulles.setColour (juce::TooltipWindow::textColourId, P[5]);
    lookInfobulles.setColour (juce::TooltipWindow::outlineColourId, P[3]);
    if (infobulles != nullptr)
        infobulles->setLookAndFeel (&lookInfobulles);
    repaint();
}

const kestrom::decor::Fond& DebruiteurEditor::decor() const noexcept { return *fond; }

//==============================================================================
void DebruiteurEditor::resized()
{
    const int w = getWidth();
    zoneEntete = { 16, 12, w - 32, 36 };
    zoneEcran = { 16, 56, w - 32, 236 };
    zoneBoutons = { 16, 302, w - 32, 252 };
    zoneStatut = { 22, 560, w - 44, 18 };

    // The display is the first child created and stands for all of them here: once it exists, the
    // others are dereferenced without a test.
    if (ecran == nullptr)
        return;

    boutonAuto->setBounds (zoneEntete.getRight() - 196, zoneEntete.getY() + zoneEntete.getHeight() / 2 - 16, 196, 32);
    ecran->setBounds (zoneEcran);

    // With the card at x 16, the five small knobs run from 308 to 958, inside its right edge at
    // 964. The row of switches starts at y 472, under the knobs that end at 444.
    const int x0 = zoneBoutons.getX(), y0 = zoneBoutons.getY();
    reduction->setBounds (x0 + 24, y0 + 10, 226, 236);
    Bouton* petits[] = { sensibilite.get(), lissage.get(), harmoniques.get(), mix.get(), sortie.get() };
    for (int i = 0; i < 5; ++i)
        petits[i]->setBounds (x0 + 292 + 130 * i, y0 + 14, 130, 128);
    const int y1 = y0 + 170;
    ronflement->setBounds (x0 + 298, y1, 196, 72);
    adaptatif->setBounds (x0 + 518, y1, 122, 72);
    apprendre->setBounds (x0 + 664, y1, 134, 72);
    ecoute->setBounds (x0 + 822, y1, 122, 72);

    const auto panneau = [] (juce::Rectangle<int> r, float rayon) {
        return kestrom::decor::Fond::Panneau { (float) r.getX(), (float) r.getY(), (float) r.getWidth(), (float) r.getHeight(), rayon };
    };
    // The backdrop receives copies of the rectangles, so they must be sent again after each
    // layout. The radius of 10 matches the corners drawn by peindreCarteBoutons and by the
    // display's card; change them together.
    fond->definirPanneaux ({ panneau (zoneEcran, 10), panneau (zoneBoutons, 10), panneau (boutonAuto->getBounds(), 7) });
}

//==============================================================================
void DebruiteurEditor::paint (juce::Graphics& g)
{
    fond->dessiner (g, getWidth(), getHeight());

    debruiteur::dessinerLogo (g, { (float) zoneEntete.getX(), (float) zoneEntete.getY() + (float) (zoneEntete.getHeight() / 2) }, 15.0f,
                              SOMBRE[36], 0.0f, SOMBRE[37], SOMBRE[38]);

    g.setColour (SOMBRE[7]);
    g.setFont (police (12, false));
    g.drawText (utf8 ("enlève le souffle, le bruit de fond et le ronflement — la voix reste intacte"),
                juce::Rectangle<int> (zoneEntete.getX() + 151, zoneEntete.getY(), juce::jmax (zoneEntete.getWidth() - 151, 208) - 208, zoneEntete.getHeight()),
                juce::Justification::centredLeft, true);

    peindreCarteBoutons (g);
    peindreStatut (g);
}

void DebruiteurEditor::peindreCarteBoutons (juce::Graphics& g)
{
    const auto& P = palette();
    const auto C = zoneBoutons.toFloat();

    g.setGradientFill (juce::ColourGradient (P[15], 0, C.getY(), P[16], 0, C.getBottom(), false));
    g.fillRoundedRectangle (C, 10);

    {
        // A faint glow behind the big knob.
        juce::Graphics::ScopedSaveState etat (g);
        // The glow has its centre at y 408 and a radius of 130, so it would start at 278, above
        // the card's top edge at 302. The clip cuts it there, and the saved state lifts the clip
        // afterwards.
        g.reduceClipRegion (zoneBoutons);
        const auto r = reduction->getBounds().toFloat();
        const juce::Point<float> centre (r.getX() + r.getWidth() / 2.0f, r.getY() + 96.0f);
        // The gradient reaches zero alpha at 130 pixels, exactly the radius of the ellipse, so the
        // glow has no visible rim.
        g.setGradientFill (juce::ColourGradient (P[26].withAlpha ((juce::uint8) 0x12), centre,
                                                 P[26].withAlpha ((juce::uint8) 0), centre.translated (130, 0), true));
        g.fillEllipse (juce::Rectangle<float> (260, 260).withCentre (centre));
    }

    g.setColour (P[2]);
    // The half-pixel inset centres the one-pixel stroke on whole pixels; drawn on the edge itself
    // it would blur over two.
    g.drawRoundedRectangle (C.getX() + 0.5f, C.getY() + 0.5f, juce::jmax (C.getWidth() - 1, 0.0f), juce::jmax (C.getHeight() - 1, 0.0f), 10, 1);
    if (C.getWidth() - 20 > 0)
    {
        g.setColour (P[18].withAlpha ((juce::uint8) 0x0f));
        g.fillRect (C.getX() + 10, C.getY() + 1, C.getWidth() - 20, 1.0f);
    }

    // Truncated to a whole pixel to stay sharp. At x 288 it falls between the big knob, ending at
    // 266, and the first small one at 308. A lighter line right beside it gives the engraved look.
    const float xv = (float) (int) (C.getX() + 272);
    g.setColour (P[17].withAlpha ((juce::uint8) 0x8c));
    g.fillRect (xv, C.getY() + 20, 1.0f, C.getHeight() - 40);
    g.setColour (P[18].withAlpha ((juce::uint8) 0x0d));
    g.fillRect (xv + 1, C.getY() + 20, 1.0f, C.getHeight() - 40);

    // At y 458, between the small knobs and the switches.
    const float yh = (float) (int) (C.getY() + 156);
    g.setColour (P[17].withAlpha ((juce::uint8) 0x73));
    g.fillRect (C.getX() + 296, yh, C.getRight() - 24 - (C.getX() + 296), 1.0f);
    g.setColour (P[18].withAlpha ((juce::uint8) 0x0d));
    g.fillRect (C.getX() + 296, yh + 1, C.getRight() - 24 - (C.getX() + 296), 1.0f);
}

//==============================================================================
double DebruiteurEditor::latenceMs() const
{
    // A host may give a rate without preparing (the Standalone without an
    // audio device): no latency reported yet reads as the default window too.
    const double frequence = raccords->hote().getSampleRate();
    const int latence = raccords->hote().getLatencySamples();
    return frequence > 0.0 && latence > 0 ? latence * 1000.0 / frequence : 32.0;
}

juce::String DebruiteurEditor::ligneStatut() const
{
    juce::String ligne;
    const float bruit = raccords->bruitDb();
    if (bruit > -140.0f)
        ligne << "bruit de fond " << signe (bruit, 0) << " dBFS " << utf8 ("· ");
    ligne << "latence " << debruiteur::avecVirgule (latenceMs(), 1) << utf8 (" ms (compensée par le logiciel)");
    if (relieAffiche)
        ligne << utf8 (" · relié à Olvarine");
    return ligne;
}

juce::String DebruiteurEditor::partieDroiteStatut() const
{
    juce::String partie;
    partie << "latence " << debruiteur::avecVirgule (latenceMs(), 1) << " ms";
    if (relieAffiche)
        partie << utf8 (" · relié à Olvarine");
    return partie;
}

void DebruiteurEditor::peindreStatut (juce::Graphics& g)
{
    const auto D = zoneStatut;

    if (texteStatut.isEmpty())
    {
        g.setColour (SOMBRE[7]);
        g.setFont (police (11, false));
        g.drawFittedText (ligneAffichee, D, juce::Justification::centredLeft, 1, 0.85f);
        return;
    }

    const auto& droite = droiteAffichee;
    const auto fonte = police (11, false);
    const int largeurDroite = juce::jmin (D.getWidth(), juce::roundToInt (fonte.getStringWidthFloat (droite) + 4.0f));
    g.setColour (SOMBRE[7]);
    g.setFont (fonte);
    g.drawText (droite, D.getRight() - largeurDroite, D.getY(), largeurDroite, D.getHeight(), juce::Justification::centredRight, false);

    int reste = D.getWidth() - largeurDroite;
    reste -= juce::jmin (reste, 16);

    const bool echec = raccords->etatAuto() == kestrom::autoreglage::Auto::Etat::echec;
    int x = D.getX();
    if (! echec)
    {
        const auto fonteTag = espacee (police (10.5f, true));
        const int largeurTag = juce::jmin (reste, juce::roundToInt (fonteTag.getStringWidthFloat ("AUTO  ") + 2.0f));
        g.setColour (SOMBRE[26]);
        g.setFont (fonteTag);
        g.drawText ("AUTO  ", x, D.getY(), largeurTag, D.getHeight(), juce::Justification::centredLeft, false);
        x += largeurTag;
        reste -= largeurTag;
    }

    g.setColour (echec ? SOMBRE[14] : SOMBRE[5]);
    g.setFont (police (11.5f, ! echec));
    g.drawFittedText (texteStatut, x, D.getY(), juce::jmax (0, reste), D.getHeight(), juce::Justification::centredLeft, 1, 0.8f);
}

//==============================================================================
void DebruiteurEditor::timerCallback()
{
    // 1. The OS appearance, polled about once a second besides the desktop's notices.
    if (tics++ >= 29)
    {
        tics = 0;
        const bool sombre = juce::Desktop::getInstance().isDarkModeActive();
        if (sombre != suivi->sombre)
        {
            suivi->sombre = sombre;
            if (suivi->rappel)
                suivi->rappel (sombre);
        }
    }

    // 2. The link (the status line below repaints when it shows the change).
    relieAffiche = raccords->estRelie();

    ecran->actualiser();
    apprendre->actualiser();

    // 5. HARMONICS means nothing while HUM is Off.
    harmoniques->attenuer (ronflement->choixActuel() == 0);

    boutonAuto->majEtat();

    bool aRepeindre = false;
    if (const auto message = raccords->messageAuto(); message != texteStatut)
    {
        texteStatut = message;
        aRepeindre = true;
    }

    // The noise floor, the latency and the link, as they are now.
    if (actualiserStatut() || aRepeindre)
        repaint (zoneStatut);
}

// Both texts are renewed on every call, even the hidden one, so whichever layout comes next has
// current figures. Only a change in the visible one is reported, and the comparison must precede
// the moves that overwrite the old texts.
bool DebruiteurEditor::actualiserStatut()
{
    auto ligne = ligneStatut();
    auto droite = partieDroiteStatut();
    const bool change = texteStatut.isEmpty() ? ligne != ligneAffichee : droite != droiteAffichee;
    ligneAffichee = std::move (ligne);
    droiteAffichee = std::move (droite);
    return change;
}
