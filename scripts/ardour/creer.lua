-- Run by scripts/essai-ardour.sh through ardour7-lua (headless, "None (Dummy)"
-- backend). Opens the session, adds a stereo track "Voix" holding one region
-- as long as the recording (bounced silence whose files the shell script then
-- replaces with the voice: Ardour has no headless import), inserts Velourin,
-- checks the ten parameters Ardour lists, sets some, and saves. (The
-- session range, which Lua cannot set here, is added to the file by the
-- shell script.)
-- Every check prints one line; "ECHEC" marks a failure, "FIN" the end.
local env = os.getenv
local format, id = env ("VELOURIN_FORMAT"), env ("VELOURIN_ID")
local longueur = tonumber (env ("VELOURIN_LONGUEUR"))

local echecs = 0
local function verifier (ok, texte)
  print ((ok and "ok     " or "ECHEC  ") .. texte)
  if not ok then echecs = echecs + 1 end
end
local function proche (a, b) return math.abs (a - b) < 1e-4 end

-- The table: "Name|kind|min|max|default;..." and the settings "Name=plain;...".
local function lire (texte)
  local t = {}
  for element in string.gmatch (texte, "[^;]+") do table.insert (t, element) end
  return t
end

AudioEngine:set_backend ("None (Dummy)", "", "")
local session = load_session (env ("VELOURIN_SESSION"), env ("VELOURIN_NOM"))
verifier (session ~= nil, "session ouverte")

local piste = Session:new_audio_track (2, 2, nil, 1, "Voix", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local region = piste:bounce_range (0, longueur, ARDOUR.InterThreadInfo (), piste:main_outs (), false, "voix")
piste:playlist ():add_region (region, Temporal.timepos_t (0), 1, false, 0, 0, false)

local type = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
local plugin = ARDOUR.LuaAPI.new_plugin (Session, id, type, "")
verifier (not plugin:isnil (), format .. " : Velourin trouvé (" .. id .. ")")
if plugin:isnil () then
  close_session ()
  print ("FIN plug-in introuvable")
  return
end
piste:add_processor_by_index (plugin, 0, nil, true)
ARDOUR.LuaAPI.usleep (300000)

-- The controls Ardour lists, by their label.
local automatisable = plugin:to_insert ():to_automatable ()
local controles, fois = {}, {}
for p in automatisable:all_automatable_params ():iter () do
  local c = automatisable:automation_control (p, false)
  if c and not c:isnil () then
    local etiquette = c:desc ().label
    controles[etiquette] = c
    fois[etiquette] = (fois[etiquette] or 0) + 1
  end
end

-- LV2 hosts see plain values; Ardour shows VST3 parameters normalised.
local function montree (min, max, plain)
  if format == "LV2" then return plain end
  return (plain - min) / (max - min)
end

local parametres = {}
for _, ligne in ipairs (lire (env ("VELOURIN_TABLE"))) do
  local nom, genre, min, max, defaut = string.match (ligne, "([^|]+)|([^|]+)|([^|]+)|([^|]+)|([^|]+)")
  min, max, defaut = tonumber (min), tonumber (max), tonumber (defaut)
  parametres[nom] = { genre = genre, min = min, max = max }
  local c = controles[nom]
  verifier (fois[nom] == 1, string.format ("%s listé une fois (%d)", nom, fois[nom] or 0))
  if c then
    local d = c:desc ()
    verifier (proche (d.lower, montree (min, max, min)) and proche (d.upper, montree (min, max, max)),
              string.format ("%s : plage %g à %g", nom, d.lower, d.upper))
    verifier (proche (d.normal, montree (min, max, defaut)), string.format ("%s : défaut %g", nom, d.normal))
    if genre == "interrupteur" then
      verifier (d.toggled, nom .. " : bascule")
    elseif format == "LV2" then
      -- Discrete to an LV2 host: Hum a list of choices, Harmonics whole numbers, the others neither.
      local entier = genre == "choix" or genre == "entier"
      verifier (d.integer_step == entier and d.enumeration == (genre == "choix") and not d.toggled,
                string.format ("%s : %s", nom, genre == "choix" and "liste de choix" or entier and "valeurs entières" or "valeurs continues"))
    end
    -- The value the host shows from the start: the plug-in's default.
    verifier (proche (c:get_value (), montree (min, max, defaut)), string.format ("%s : valeur montrée %g", nom, c:get_value ()))
  end
end

-- Nothing else but the wrapper's own host ports (bypass and free-wheeling).
if format == "LV2" then
  local autres = {}
  for etiquette, _ in pairs (fois) do
    if not parametres[etiquette] then table.insert (autres, etiquette) end
  end
  table.sort (autres)
  verifier (table.concat (autres, ", ") == "Enabled, Free Wheeling", "aucun autre contrôle que Enabled et Free Wheeling (" .. table.concat (autres, ", ") .. ")")
end

local montres = {}
for _, reglage in ipairs (lire (env ("VELOURIN_REGLAGES"))) do
  local nom, valeur = string.match (reglage, "([^=]+)=(.+)")
  local t, c = parametres[nom], controles[nom]
  if t and c then
    local v = montree (t.min, t.max, tonumber (valeur))
    c:set_value (v, PBD.GroupControlDisposition.NoGroup)
    verifier (proche (c:get_value (), v), string.format ("%s réglé à %s (%g)", nom, valeur, c:get_value ()))
    table.insert (montres, nom .. "=" .. ARDOUR.LuaAPI.ascii_dtostr (c:get_value ()))
  else
    verifier (false, nom .. " introuvable")
  end
end
ARDOUR.LuaAPI.usleep (300000)

verifier (Session:save_state ("", false, false, false, false, false) == 0, "session enregistrée")
close_session ()
-- The values as Ardour shows them, for the check after reopening.
print ("MONTRES " .. table.concat (montres, ";"))
print ("FIN " .. (echecs == 0 and "reussi" or (echecs .. " echecs")))
