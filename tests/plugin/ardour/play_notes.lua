-- ardour7-lua play_notes.lua SESSION_DIR OUT_DIR: a new session without audio hardware, one MIDI
-- track whose instrument is the Vesperine LV2 plug-in, fed by the "Vesperine test notes" script
-- (found in the scripts folder of Ardour's configuration); the first two seconds exported to
-- OUT_DIR/notes.wav.
local session_dir, out_dir = arg[1], arg[2]
assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy audio backend")
local s = create_session (session_dir, "vesperine", 44100)
assert (s, "cannot create a session in " .. session_dir)

local instrument = ARDOUR.LuaAPI.new_plugin_info ("urn:vesperine:instrument", ARDOUR.PluginType.LV2)
assert (not instrument:isnil (), "Ardour does not find the Vesperine LV2 plug-in")
local tracks = s:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
    ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, instrument, nil, nil, 1, "Vesperine",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
assert (tracks:size () == 1, "cannot add a MIDI track with the instrument")
local track = tracks:front ()

local notes = ARDOUR.LuaAPI.new_luaproc (s, "Vesperine test notes")
assert (not notes:isnil (), "Ardour does not find the test notes script")
assert (track:add_processor_by_index (notes, 0, nil, true) == 0, "cannot put the test notes before the instrument")

local export = s:simple_export ()
export:set_name ("notes")
export:set_folder (out_dir)
export:set_range (0, 2 * 44100)
assert (export:check_outputs (), "nothing to export")
assert (export:run_export (), "the export failed")
print ("exported " .. out_dir .. "/notes.wav")
io.stdout:flush ()
-- Ardour 7.3 tears a session down after a simple export with a damaged heap (with any instrument,
-- or none, on the track): the file is complete, so the process ends here.
os.exit (0)
