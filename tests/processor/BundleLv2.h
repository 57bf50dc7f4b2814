#pragma once

// The built LV2 bundle as the LV2 tests find it: its folder and the plug-in in it.

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <cstdlib>
#include <map>
#include <string>

namespace essai
{
    /** The host's URI map: each new URI gets the next number. */
    struct Carte
    {
        std::map<std::string, LV2_URID> uris;
        LV2_URID_Map carte { this, [] (LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                                auto& u = static_cast<Carte*> (h)->uris;
                                return u.emplace (uri, (LV2_URID) u.size() + 1).first->second;
                            } };
        LV2_URID operator() (const char* uri) { return carte.map (this, uri); }
    };

    /** The built bundle, or the one named by VELOURIN_LV2_BUNDLE. */
    inline std::string dossierBundle()
    {
        if (const char* autre = std::getenv ("VELOURIN_LV2_BUNDLE"))
            return autre;
        return VELOURIN_LV2_BUNDLE;
    }

    /** Loads the bundle into `monde` and returns the plug-in; nullptr when it is not there. */
    inline const LilvPlugin* chargerPlugin (LilvWorld* monde)
    {
        auto* chemin = lilv_new_file_uri (monde, nullptr, (dossierBundle() + "/").c_str());
        lilv_world_load_bundle (monde, chemin);
        lilv_node_free (chemin);
        auto* uri = lilv_new_uri (monde, VELOURIN_LV2_URI);
        const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (monde), uri);
        lilv_node_free (uri);
        return plugin;
    }
}
