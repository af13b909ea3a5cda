-- Renders a WAV file through the plug-in on an Ardour track and exports the session, headless,
-- on Ardour's "None (Dummy)" backend:
--
--   ardour7-lua render.lua FORMAT PLUGIN PRESET INPUT.wav SESSION_DIR BLOCK [EDITS | reopen | twice]
--
-- FORMAT is VST3 or LV2, PLUGIN the VST3 plug-in's name or the LV2 plug-in's URI, PRESET the
-- label of one of its factory presets, BLOCK Ardour's buffer size in samples. EDITS, if given,
-- are changes a user makes on Ardour's controls after the preset, "Name=value;Name=value" with
-- each control's name and its value as Ardour holds it; the session is then saved and closed
-- without an export. A second run with "reopen" in their place opens that saved session, as a
-- user does the next day, and exports it. With "twice", the session is exported a second time
-- right after the first, to SESSION_DIR/export/render-again.wav. The session
-- (SESSION_DIR, which must not exist) runs at the file's rate and has one track as a user adds
-- it for the file: mono or stereo, two outputs into the master bus, strict I/O as Ardour's
-- preference says. A mono track is panned hard left, so the master's left channel carries the
-- track's signal unchanged and its right channel is silent. The export covers the file from its
-- first to its last sample and is written as 32-bit float WAV to SESSION_DIR/export/render.wav.
-- The last line printed after a complete export is "render.lua: export finished"; any failure
-- ends the script with an error.

local format, plugin_id, preset_label, input, folder, block, edits = table.unpack(arg)
local track_name = "Voice"
local export_preset = "4b1e6a0c-2f7d-4c55-9a61-0d2f1e7b9c02" -- export/float-wav.preset

-- Ardour may not exit after a script error while a session is open: the failure is in the log
-- before the error ends the script.
local function fail(message)
  io.stdout:write("render.lua: failed: ", message, "\n")
  io.stdout:flush()
  error("render.lua: " .. message, 0)
end

-- Progress lines reach the log at once, also when Ardour crashes later on its way out.
local function report(message)
  io.stdout:write("render.lua: ", message, "\n")
  io.stdout:flush()
end

-- The sample rate, channel count and length in samples of a WAV file, from its "fmt " and "data"
-- chunks.
local function wav_info(path)
  local f = io.open(path, "rb") or fail("cannot open " .. path)
  local data = f:read("a")
  f:close()
  local rate, channels, frame_bytes
  local at = 13 -- the first chunk, after "RIFF", the size and "WAVE"
  while at + 8 <= #data do
    local id, size = string.unpack("<c4I4", data, at)
    if id == "fmt " then
      channels, rate = string.unpack("<I2I4", data, at + 10)
      frame_bytes = string.unpack("<I2", data, at + 20)
    elseif id == "data" and rate then
      return rate, channels, size // frame_bytes
    end
    at = at + 8 + size + size % 2
  end
  fail(path .. " is not a WAV file")
end

local function xml_escaped(text)
  return (text:gsub("&", "&amp;"):gsub("<", "&lt;"):gsub(">", "&gt;"):gsub('"', "&quot;"))
end

-- Ardour's Lua interface cannot import files, so the file goes onto the track through the saved
-- session, as an import that leaves the file where it is records it: one source per channel of
-- the file, and one region over them at the start of the track's playlist, without fades.
local function place_on_track(state_file, path, channels, frames)
  local f = io.open(state_file) or fail("cannot read " .. state_file)
  local xml = f:read("a")
  f:close()

  local first_id = tonumber(xml:match('id%-counter="(%d+)"'))
  local sources, links = {}, {}
  for c = 0, channels - 1 do
    local id = first_id + c
    sources[#sources + 1] = string.format('<Source name="%s" type="audio" flags="" id="%d" channel="%d"/>',
      xml_escaped(path), id, c)
    links[#links + 1] = string.format('source-%d="%d" master-source-%d="%d"', c, id, c, id)
  end
  local region = string.format('<Region name="%s" id="%d" type="audio" channels="%d" position="0" start="0" '
    .. 'length="%d" fade-in-active="0" fade-out-active="0" %s/>',
    track_name, first_id + channels, channels, frames, table.concat(links, " "))

  local function replace(pattern, with)
    local n
    xml, n = xml:gsub(pattern, with, 1)
    if n ~= 1 then fail("unexpected session file " .. state_file) end
  end
  replace('id%-counter="%d+"', function () return string.format('id-counter="%d"', first_id + channels + 1) end)
  replace("<Sources/>", function () return "<Sources>" .. table.concat(sources) .. "</Sources>" end)
  replace('(<Playlist [^>]*name="' .. track_name .. '"[^>]*)/>', function (open) return open .. ">" .. region .. "</Playlist>" end)

  f = io.open(state_file, "w") or fail("cannot write " .. state_file)
  f:write(xml)
  f:close()
end

local rate, channels, frames = wav_info(input)
report(string.format("%s: %d Hz, %d channel(s), %d samples", input, rate, channels, frames))

local track, insert, plugin

-- Ardour's control for the plug-in's parameter i (an LV2 port index, a VST3 parameter index):
-- what its generic controls and automation lanes show and set.
local function control(i)
  local parameter = Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, i)
  return insert:to_automatable():automation_control(parameter, false)
end

-- The plug-in's controls as Ardour holds and shows them: "Name=value; Name=value".
local function values()
  local list = {}
  for i = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_is_control(i) and plugin:parameter_is_input(i) then
      list[#list + 1] = string.format("%s=%.9g", plugin:parameter_label(i), control(i):get_value())
    end
  end
  return table.concat(list, "; ")
end
local function settle()
  local last, still = values(), 0
  for _ = 1, 300 do
    ARDOUR.LuaAPI.usleep(100000)
    local now = values()
    still = now == last and still + 1 or 0
    last = now
    if still == 10 then return end
  end
  fail("the plug-in's values in Ardour do not settle")
end
local function control_named(name)
  for i = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_is_control(i) and plugin:parameter_is_input(i) and plugin:parameter_label(i) == name then
      return i
    end
  end
  fail("no control " .. name)
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_buffer_size(tonumber(block))

if edits == "reopen" then
  -- The session an earlier run saved, as it was left.
  if not load_session(folder, "render") then fail("cannot open the saved session in " .. folder) end
  track = Session:route_by_name(track_name):to_track()
  insert = track:nth_plugin(0)
  if insert:isnil() then fail("the reopened session has no plug-in") end
  plugin = insert:to_insert():plugin(0)
  settle()
  report("reopened with the values " .. values())
else
  -- A session at the file's rate with one track for the file, as a user adds it: mono or
  -- stereo, two outputs, strict I/O as Ardour's preference says. Its inputs stay unconnected.
  if not create_session(folder, "render", rate) then fail("cannot create a session in " .. folder) end
  Session:new_audio_track(channels, 2, nil, 1, track_name, ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, false)
  Session:save_state("")
  close_session()

  place_on_track(folder .. "/render.ardour", input, channels, frames)
  if not load_session(folder, "render") then fail("cannot load the session in " .. folder) end
  track = Session:route_by_name(track_name):to_track()
  if track:isnil() or track:playlist():n_regions() ~= 1 then fail("the file is not on the track") end
  track:set_strict_io(ARDOUR.config():get_strict_io())

  -- The track's outputs into the master bus's inputs (Ardour connects a new track in the
  -- background, maybe after the session was saved), a mono track panned hard left.
  local master = Session:master_out():input()
  for c = 0, 1 do
    local output, to = track:output():audio(c), master:audio(c):name()
    if not output:connected_to(to) and output:connect(to) ~= 0 then fail("cannot connect " .. output:name()) end
  end
  if channels == 1 then track:pan_azimuth_control():set_value(0, PBD.GroupControlDisposition.NoGroup) end

  -- The plug-in at the top of the track, then one of its factory presets, at a user's pace: a
  -- VST3 plug-in tells Ardour its values in the background, and Ardour sends its own copy of
  -- them back to the plug-in, so each step waits until that copy has been still for a second.
  insert = ARDOUR.LuaAPI.new_plugin(Session, plugin_id, ARDOUR.PluginType[format], "")
  if insert:isnil() then fail("no " .. format .. " plug-in " .. plugin_id) end
  if track:add_processor_by_index(insert, 0, nil, true) ~= 0 then fail("cannot insert the plug-in") end
  plugin = insert:to_insert():plugin(0)

  settle()
  report("inserted with the values " .. values())
  local preset = plugin:preset_by_label(preset_label) or fail("no preset " .. preset_label)
  if not plugin:load_preset(preset) then fail("cannot load the preset " .. preset_label) end
  settle()
  report("preset loaded with the values " .. values())
  report(string.format('%s "%s" on a %d-channel track, preset "%s"', format, plugin:name(), channels, preset.label))

  if edits and edits ~= "twice" then
    for name, value in edits:gmatch("([^;=]+)=([^;]+)") do
      control(control_named(name)):set_value(tonumber(value), PBD.GroupControlDisposition.NoGroup)
    end
    settle()
    Session:save_state("")
    report("saved with the values " .. values())
    close_session()
    return
  end
end

local function export_as(name)
  local export = Session:simple_export()
  if not export:set_preset(export_preset) then fail("no export preset " .. export_preset) end
  export:set_name(name)
  export:set_range(0, frames)
  if not export:run_export() then fail("the export failed") end
end
export_as("render")
if edits == "twice" then
  report("first export finished")
  export_as("render-again")
end
report("export finished")
close_session()
