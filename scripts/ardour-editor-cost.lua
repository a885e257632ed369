-- Makes the session scripts/ardour-editor-cost measures in (ardour7-lua, "None (Dummy)" backend):
-- one stereo track monitoring its input (the backend's generators, pink noise in the
-- configuration the script writes) with one plug-in inserted, saved. Settings arrive in the
-- environment:
--   VZ_DIR     the session folder
--   VZ_FORMAT  "VST3" or "LV2"; VZ_PLUGIN the plug-in's name (VST3) or URI (LV2)
--   VZ_SIGNAL  "noise" (the track hears its input) or "silence" (it plays from disk: nothing,
--              with the transport stopped)
local dir, format, plugin_id, signal = os.getenv("VZ_DIR"), os.getenv("VZ_FORMAT"), os.getenv("VZ_PLUGIN"),
  os.getenv("VZ_SIGNAL")

local function fail(message)
  print("VZ FAIL " .. message)
  error(message)
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if backend:isnil() then fail("no dummy backend") end
backend:set_device_name("Pink Noise")

if not create_session(dir, "cost", 48000) then fail("cannot create the session") end
local track = Session:new_audio_track(2, 2, nil, 1, "Noise", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true, false):front()
local choice = (signal == "silence") and ARDOUR.MonitorChoice.MonitorDisk or ARDOUR.MonitorChoice.MonitorInput
track:monitoring_control():set_value(choice, PBD.GroupControlDisposition.NoGroup)

local kind = (format == "VST3") and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
local proc = ARDOUR.LuaAPI.new_plugin(Session, plugin_id, kind, "")
if proc:isnil() then fail("Ardour cannot make the plug-in " .. plugin_id) end
if track:add_processor_by_index(proc, 0, nil, true) ~= 0 then fail("cannot insert the plug-in") end
proc:activate()
print("VZ INSERTED " .. proc:display_name())
Session:save_state("", false, false, false, false, false)
print("VZ SAVED")
close_session()
