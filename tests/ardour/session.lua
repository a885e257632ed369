-- Drives Ardour (ardourN-lua, "None (Dummy)" backend) for tests/ardour/run. Settings arrive in the
-- environment:
--   VZ_STEP    "make": a new session with a stereo track recorded from the backend's generators,
--              the plug-in inserted, bounces at chosen settings and with an automation lane, then
--              the settings to keep, saved.
--              "reload": the saved session loaded afresh, bounced again and saved again.
--              "replay": the same for a fixture session, bounced as it was when it was made.
--              "fixture": makes a small session to keep as a test fixture.
--   VZ_FORMAT  "VST3" or "LV2"; VZ_PLUGIN the plug-in's name (VST3) or URI (LV2)
--   VZ_DIR     the session folder
--   VZ_TOUCH   (make) a control to leave in Touch automation mode
-- Results are printed as lines starting with "VZ " for the shell script to read.

local step, format, plugin_id, dir = os.getenv("VZ_STEP"), os.getenv("VZ_FORMAT"), os.getenv("VZ_PLUGIN"), os.getenv("VZ_DIR")
local name = "vozuzi"

local function fail(message)
  print("VZ FAIL " .. message)
  error(message)
end

-- Parameter values in the units Ardour takes: VST3 parameters are normalised (0..1), LV2 control
-- ports take the plug-in's own values. Ardour names a control by the parameter's name (the VST3
-- parameter's or the LV2 port's); the LV2 plug-in of 0.1.1 had patch properties instead, whose
-- controls Ardour names by the property's URI, ending in the parameter's ID.
local settings = {
  -- name, ID, own value, normalised value
  out_minus_12 = { { "Output Gain", "out", -12, 0.25 } },
  out_zero = { { "Output Gain", "out", 0, 0.5 } },
  power_off = { { "Power", "power", 0, 0 } },
  power_on = { { "Power", "power", 1, 1 } },
  kept = { { "Output Gain", "out", -6, 0.375 }, { "Mix", "mix", 50, 0.5 }, { "Stack", "stack", 1, 0.5 },
           { "Low Gain", "L_gain", 6, 0.75 } },
}

-- The plug-in's controls by name, and by parameter ID for property controls.
local function controls(proc)
  local found = {}
  local automatable = proc:to_automatable()
  for param in automatable:all_automatable_params():iter() do
    local control = automatable:automation_control(param, false)
    if not control:isnil() then
      local control_name = control:name()
      local id = control_name:match("^property%-.*:([%w_]+)$")
      found[control_name] = control
      if id then found[id] = control end
    end
  end
  return found
end

local function apply(proc, which)
  local found = controls(proc)
  for _, s in ipairs(settings[which]) do
    local control = found[s[1]] or found[s[2]]
    if control == nil then fail("no control for " .. s[1]) end
    local value = (format == "VST3") and s[4] or s[3]
    control:set_value(value, PBD.GroupControlDisposition.NoGroup)
  end
  -- Parameter changes reach the plug-in with the next processed blocks.
  sleep(1)
end

-- Between bounces the track plays its (stopped) disk instead of the generators, so that the
-- plug-in settles on silence and every bounce starts from the same state.
local function listen_to_disk(track)
  track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorDisk, PBD.GroupControlDisposition.NoGroup)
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
-- dry reference is a bounce too. Ardour bounces through the running plug-in, so each bounce would
-- start from whatever the plug-in last processed; except where a fixture is made or played,
-- the plug-in is deactivated and activated first (which resets it), so that bounces compare
-- settings, not history.
local function bounce(track, proc, label, include)
  if step ~= "replay" and step ~= "fixture" then
    proc:deactivate()
    sleep(0.2) -- the process thread deactivates the plug-in itself
    proc:activate()
  end
  local region = first_region(track)
  local start = region:position():samples()
  local finish = start + region:length():samples()
  local itt = ARDOUR.InterThreadInfo()
  local bounced = track:bounce_range(start, finish, itt, proc, include ~= false, label, false)
  if bounced:isnil() then fail("bouncing " .. label .. " failed") end
  local line = "VZ BOUNCE " .. label
  for c = 0, bounced:to_audioregion():n_channels() - 1 do
    line = line .. "\t" .. bounced:source(c):to_filesource():path()
  end
  print(line)
end

-- Every control of the plug-in: its kind of automation, name, value and default.
local function print_values(proc, label)
  local automatable = proc:to_automatable()
  for param in automatable:all_automatable_params():iter() do
    local control = automatable:automation_control(param, false)
    if not control:isnil() then
      local kind = (param:type() == ARDOUR.AutomationType.PluginAutomation) and "plugin" or tostring(param:type())
      print("VZ VALUE " .. label .. "\t" .. control:name() .. "\t" .. tostring(control:get_value()) .. "\t"
            .. tostring(control:normal()) .. "\t" .. kind)
    end
  end
end

-- An automation lane on one control, played: `first` from the region's start, `second` from its
-- middle on (a step: a ramp of 10 ms, which the lane's musical time can still tell apart).
local function automate(proc, control_name, first, second, region)
  local control = controls(proc)[control_name]
  if control == nil then fail("no control for " .. control_name) end
  local start = region:position():samples()
  local middle = start + region:length():samples() // 2
  local finish = start + region:length():samples()
  local list = control:alist()
  list:clear_list()
  list:add(Temporal.timepos_t(start), first, false, false)
  list:add(Temporal.timepos_t(middle - 480), first, false, false)
  list:add(Temporal.timepos_t(middle), second, false, false)
  list:add(Temporal.timepos_t(finish), second, false, false)
  control:set_automation_state(ARDOUR.AutoState.Play)
  print("VZ STEP " .. (middle - start))
  return control
end

-- A new session with one stereo track that has recorded SECONDS of the dummy inputs and plays
-- them back from disk.
local function new_session_with_recording(seconds)
  if not create_session(dir, name, 48000) then fail("cannot create the session") end
  local track = Session:new_audio_track(2, 2, nil, 1, "Input", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true, false):front()
  track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
  Session:maybe_enable_record(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  sleep(seconds)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  sleep(1)
  track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
  listen_to_disk(track)
  return track
end

-- The plug-in under test, made in the format asked for and inserted first on TRACK, running.
local function insert_plugin(track)
  local kind = (format == "VST3") and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
  local proc = ARDOUR.LuaAPI.new_plugin(Session, plugin_id, kind, "")
  if proc:isnil() then fail("Ardour cannot make the plug-in " .. plugin_id) end
  if track:add_processor_by_index(proc, 0, nil, true) ~= 0 then fail("cannot insert the plug-in") end
  proc:activate()
  sleep(1)
  return proc
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if backend:isnil() then fail("no dummy backend") end
-- Input 1 is a 397 Hz sine, input 2 a 500 Hz sine, both at -18 dBFS peak.
backend:set_device_name("Sine Wave 1K, 1/3 Oct")

if step == "make" then
  local track = new_session_with_recording(4)
  local recorded = track:playlist():region_list()
  if recorded:size() ~= 1 then fail("recorded " .. recorded:size() .. " regions") end

  local proc = insert_plugin(track)
  print("VZ INSERTED " .. proc:display_name())
  print_values(proc, "inserted")

  bounce(track, proc, "dry", false)
  bounce(track, proc, "defaults")
  apply(proc, "out_minus_12")
  bounce(track, proc, "out_minus_12")
  apply(proc, "out_zero")
  bounce(track, proc, "out_zero")
  apply(proc, "power_off")
  bounce(track, proc, "power_off")
  apply(proc, "power_on")
  local lane = (format == "VST3") and { 0.25, 0.5 } or { -12, 0 }
  local automated = automate(proc, "Output Gain", lane[1], lane[2], first_region(track))
  bounce(track, proc, "automated")
  automated:set_automation_state(ARDOUR.AutoState.Off)
  apply(proc, "kept")
  bounce(track, proc, "kept")
  print_values(proc, "saved")
  -- tests/ardour/gui-check records automation from the editor into this control.
  local touched = os.getenv("VZ_TOUCH")
  if touched then controls(proc)[touched]:set_automation_state(ARDOUR.AutoState.Touch) end
  Session:save_state("", false, false, false, false, false)
  print("VZ SAVED")
elseif step == "fixture" then
  -- A small session kept as a test fixture: a quarter of a second recorded, the plug-in inserted with
  -- the "kept" settings, one bounce through it as the reference, saved.
  local track = new_session_with_recording(0.25)
  local proc = insert_plugin(track)
  apply(proc, "kept")
  bounce(track, proc, "fixture")
  print_values(proc, "saved")
  Session:save_state("", false, false, false, false, false)
  print("VZ SAVED")
elseif step == "reload" or step == "replay" then
  if not load_session(dir, name) then fail("cannot load the session") end
  local track = the_track()
  local proc = the_plugin(track)
  if not proc:active() then fail("the plug-in is not active after loading") end
  listen_to_disk(track)
  sleep(1)
  print_values(proc, "reloaded")
  bounce(track, proc, "reloaded")
  Session:save_state("", false, false, false, false, false)
  print("VZ SAVED")
end

close_session()
