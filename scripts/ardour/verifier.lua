-- Run by scripts/essai-ardour.sh through ardour7-lua after the session was
-- made and saved: opens it in this fresh process and checks that Velourin is
-- back on the track "Voix" with the values that were set, as Ardour shows
-- them (VST3: read from the plug-in; LV2: its control ports, restored from
-- the session beside the plug-in's state). Saves again, so that the export
-- renders a session Ardour reopened and wrote back.
local env = os.getenv
local format = env ("VELOURIN_FORMAT")

local echecs = 0
local function verifier (ok, texte)
  print ((ok and "ok     " or "ECHEC  ") .. texte)
  if not ok then echecs = echecs + 1 end
end

AudioEngine:set_backend ("None (Dummy)", "", "")
load_session (env ("VELOURIN_SESSION"), env ("VELOURIN_NOM"))
local piste = Session:route_by_name ("Voix")
verifier (not piste:isnil (), "piste Voix rouverte")

local plugin = piste:nth_plugin (0)
verifier (not plugin:isnil () and plugin:name () == "Velourin", "Velourin rouvert sur la piste")
if not plugin:isnil () then
  verifier (plugin:active (), "Velourin actif")
  local automatisable = plugin:to_insert ():to_automatable ()
  local valeurs = {}
  for p in automatisable:all_automatable_params ():iter () do
    local c = automatisable:automation_control (p, false)
    if c and not c:isnil () then valeurs[c:desc ().label] = c:get_value () end
  end
  for reglage in string.gmatch (env ("VELOURIN_REGLAGES_MONTRES"), "[^;]+") do
    local nom, attendue = string.match (reglage, "([^=]+)=(.+)")
    local v = valeurs[nom]
    verifier (v ~= nil and math.abs (v - tonumber (attendue)) < 1e-4, string.format ("%s revenu à %s (%s)", nom, attendue, tostring (v)))
  end
end

verifier (Session:save_state ("", false, false, false, false, false) == 0, "session enregistrée de nouveau")
close_session ()
print ("FIN " .. (echecs == 0 and "reussi" or (echecs .. " echecs")))
