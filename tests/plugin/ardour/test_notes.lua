ardour {
    ["type"]    = "dsp",
    name        = "Vesperine test notes",
    category    = "Utility",
    license     = "MIT",
    author      = "Vesperine",
    description = [[While the transport rolls: an A4 on MIDI channel 1 from 0.5 s to 1.0 s.]]
}

function dsp_ioconfig ()
    return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

-- The note's messages at their sample positions on the timeline; a message goes out in the
-- cycle whose samples hold its position (times in a cycle count from 1).
function dsp_run (_, _, n_samples)
    if not Session:transport_rolling () then return end
    local pos = Session:transport_sample ()
    local rate = Session:nominal_sample_rate ()
    local n = 1
    for _, message in ipairs ({ { 0.5, 0x90, 100 }, { 1.0, 0x80, 0 } }) do
        local at = math.floor (message[1] * rate)
        if at >= pos and at < pos + n_samples then
            midiout[n] = { time = at - pos + 1, data = { message[2], 69, message[3] } }
            n = n + 1
        end
    end
end
