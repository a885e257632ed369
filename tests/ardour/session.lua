-- Drives Ardour (ardour7-lua, "None (Dummy)" backend) for tests/ardour/run. Settings arrive in the
-- environment:
--   VZ_STEP    "make": a new session with a stereo track recorded from the backend's generators,
--              the plug-in inserted, bounces at chosen settings, then the settings to keep, saved.
--              "reload": the saved session loaded afresh, bounced again and saved again.
--   VZ_FORMAT  "VST3" or "LV2"; VZ_PLUGIN the plug-in's name (VST3) or URI (LV2)
--   VZ_DIR     the session folder
-- Results are printed as lines starting with "VZ " for the shell script to read.

local step, format, plugin_id, dir = os.getenv("VZ_STEP"), os.getenv("VZ_FORMAT"), os.getenv("VZ_PLUGIN"), os.getenv("VZ_DIR")
local name = "vozuzi"

local function fail(message)
  print("VZ FAIL " .. message)
  error(message)
end

-- Parameter values in the units Ardour takes: VST3 parameters are normalised (0..1), LV2
-- properties take the plug-in's own values. Ardour names a VST3 parameter's control by the
-- parameter's name and an LV2 property's control by the property's URI.
local settings = {
  -- name, ID, own value, normalised value
  out_minus_12 = { { "Output Gain", "out", -12, 0.25 } },
  out_zero = { { "Output Gain", "out", 0, 0.5 } },
  power_off = { { "Power", "power", 0, 0 } },
  power_on = { { "Power", "power", 1, 1 } },
  kept = { { "Output Gain", "out", -6, 0.375 }, { "Mix", "mix", 50, 0.5 }, { "Stack", "stack", 1, 0.5 },
           { "Low Gain", "L_gain", 6, 0.75 } },
}

-- The plug-in's controls by parameter ID (LV2) or name (VST3).
local function controls(proc)
  local found = {}
  local automatable = proc:to_automatable()
  for param in automatable:all_automatable_params():iter() do
    local control = automatable:automation_control(param, false)
    if not control:isnil() then
      local control_name = control:name()
      local id = control_name:match("^property%-.*:([%w_]+)$")
      found[id or control_name] = control
    end
  end
  return found
end

local function apply(proc, which)
  local found = controls(proc)
  for _, s in ipairs(settings[which]) do
    local key = (format == "VST3") and s[1] or s[2]
    local control = found[key]
    if control == nil then fail("no control for " .. key) end
    local value = (format == "VST3") and s[4] or s[3]
    control:set_value(value, PBD.GroupControlDisposition.NoGroup)
  end
  -- Parameter changes reach the plug-in with the next processed blocks.
  sleep(1)
end

local function first_region(track)
  for region in track:playlist():region_list():iter() do return region end
  fail("the track has no region")
end

local function the_track()
  for route in Session:get_routes():iter() do
    local track = route:to_track()
    if not track:isnil() then return track end
  end
  fail("the session has no track")
end

local function the_plugin(track)
  local proc = track:nth_plugin(0)
  if proc:isnil() then fail("the track has no plug-in") end
  return proc
end

-- Bounces the recorded region through the plug-in (or up to it, without include) and prints the
-- new files. The region's fades make a bounce differ from the recorded file at its ends, so the
-- dry reference is a bounce too.
local function bounce(track, proc, label, include)
  local region = first_region(track)
  local start = region:position():samples()
  local finish = start + region:length():samples()
  local itt = ARDOUR.InterThreadInfo()
  local bounced = track:bounce_range(start, finish, itt, proc, include ~= false, label, label)
  if bounced:isnil() then fail("bouncing " .. label .. " failed") end
  local line = "VZ BOUNCE " .. label
  for c = 0, bounced:to_audioregion():n_channels() - 1 do
    line = line .. "\t" .. bounced:source(c):to_filesource():path()
  end
  print(line)
end

local function print_values(proc, label)
  for control_name, control in pairs(controls(proc)) do
    print("VZ VALUE " .. label .. "\t" .. control_name .. "\t" .. tostring(control:get_value()))
  end
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if backend:isnil() then fail("no dummy backend") end
-- Input 1 is a 397 Hz sine, input 2 a 500 Hz sine, both at -18 dBFS peak.
backend:set_device_name("Sine Wave 1K, 1/3 Oct")

if step == "make" then
  if not create_session(dir, name, 48000) then fail("cannot create the session") end
  local track = Session:new_audio_track(2, 2, nil, 1, "Input", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true, false):front()
  track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
  Session:maybe_enable_record(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  sleep(4)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  sleep(1)
  track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
  local recorded = track:playlist():region_list()
  if recorded:size() ~= 1 then fail("recorded " .. recorded:size() .. " regions") end

  local kind = (format == "VST3") and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
  local proc = ARDOUR.LuaAPI.new_plugin(Session, plugin_id, kind, "")
  if proc:isnil() then fail("Ardour cannot make the plug-in " .. plugin_id) end
  if track:add_processor_by_index(proc, 0, nil, true) ~= 0 then fail("cannot insert the plug-in") end
  proc:activate()
  sleep(1)
  print("VZ INSERTED " .. proc:display_name())

  bounce(track, proc, "dry", false)
  bounce(track, proc, "defaults")
  apply(proc, "out_minus_12")
  bounce(track, proc, "out_minus_12")
  apply(proc, "out_zero")
  bounce(track, proc, "out_zero")
  apply(proc, "power_off")
  bounce(track, proc, "power_off")
  apply(proc, "power_on")
  apply(proc, "kept")
  bounce(track, proc, "kept")
  print_values(proc, "saved")
  Session:save_state("", false, false, false, false, false)
  print("VZ SAVED")
elseif step == "fixture" then
  -- A small session kept as a test fixture: a quarter of a second recorded, the plug-in inserted with
  -- the "kept" settings, one bounce through it as the reference, saved.
  if not create_session(dir, name, 48000) then fail("cannot create the session") end
  local track = Session:new_audio_track(2, 2, nil, 1, "Input", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true, false):front()
  track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
  Session:maybe_enable_record(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  sleep(0.25)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  sleep(1)
  track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
  local kind = (format == "VST3") and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
  local proc = ARDOUR.LuaAPI.new_plugin(Session, plugin_id, kind, "")
  if proc:isnil() then fail("Ardour cannot make the plug-in " .. plugin_id) end
  if track:add_processor_by_index(proc, 0, nil, true) ~= 0 then fail("cannot insert the plug-in") end
  proc:activate()
  sleep(1)
  apply(proc, "kept")
  bounce(track, proc, "fixture")
  print_values(proc, "saved")
  Session:save_state("", false, false, false, false, false)
  print("VZ SAVED")
elseif step == "reload" then
  if not load_session(dir, name) then fail("cannot load the session") end
  local track = the_track()
  local proc = the_plugin(track)
  if not proc:active() then fail("the plug-in is not active after loading") end
  sleep(1)
  print_values(proc, "reloaded")
  bounce(track, proc, "reloaded")
  Session:save_state("", false, false, false, false, false)
  print("VZ SAVED")
end

close_session()
