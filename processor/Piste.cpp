#include "processor/DebruiteurProcessor.h"
#include "link/Json.h"

void DebruiteurProcessor::updateTrackProperties (const TrackProperties& proprietes)
{
    if (! membre.nommerPiste (proprietes.name))
        return;

    // Dropped while unlinked: the next "bonjour" carries the name.
    membre.envoyer (kestrom::reseau::objet ({ { "type", "piste" }, { "piste", proprietes.name } }));
}
